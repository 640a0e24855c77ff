// Rendering the text window and the status fields from the state record.
#pragma once

namespace kelmet {

struct EditorState;

// The cells of the info line that a notice (saving, a failed save, a note at
// start) may take in place of the file name and the size, which are not drawn
// while it stands: 1-43, so that cell 44 stays empty before the widest line number.
inline constexpr int kNoticeCells = 43;

// Rebuilds rows 1-23 from the line store at the window position.
void renderWindow(EditorState& state);

// Writes the code, count, line and column fields of row 0 and the modified
// marker of the key-hint line (from state.modified), and records
// prevCursorLine / prevCursorColumn.
void updateInfoLine(EditorState& state);

}  // namespace kelmet
