// Rendering the text window and the status fields from the state record.
#pragma once

namespace kelmet {

struct EditorState;

// Rebuilds the text window's rows from the line store at the window position.
void renderWindow(EditorState& state);

// Writes the code, count, line and column fields of the info line and the modified
// marker of the key-hint line (from state.document.modified).
void updateInfoLine(EditorState& state);

}  // namespace kelmet
