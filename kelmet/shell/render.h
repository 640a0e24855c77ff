// Rendering the text window and the status fields from the state record.
#pragma once

namespace kelmet {

struct EditorState;

// Rebuilds rows 1-23 from the line store at the window position.
void renderWindow(EditorState& state);

// Writes the code, count, line and column fields of row 0 and the modified
// marker of the key-hint line (from state.modified), and records
// prevCursorLine / prevCursorColumn.
void updateInfoLine(EditorState& state);

}  // namespace kelmet
