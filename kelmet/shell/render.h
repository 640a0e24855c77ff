// Rendering the text window and the status fields from the state record.
#pragma once

namespace kelmet {

struct EditorState;

// The cells of the info line that a notice (saving, a failed save) may take in
// place of the file name: 1-29, so that cell 30 stays empty before the widest size.
inline constexpr int kNoticeCells = 29;

// Rebuilds rows 1-23 from the line store at the window position.
void renderWindow(EditorState& state);

// Writes the code, count, line and column fields of row 0 and the modified
// marker of the key-hint line (from state.modified), and records
// prevCursorLine / prevCursorColumn.
void updateInfoLine(EditorState& state);

}  // namespace kelmet
