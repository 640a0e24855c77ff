// Changing the line structure: the split at the cursor and the join of the next
// line onto the cursor's.
#pragma once

#include <cstdint>

namespace kelmet {

struct EditorState;
struct DocumentState;

// Breaks the cursor's line at the cursor. The cursor position is unchanged.
void splitLine(EditorState& state);

// How many cells before the cursor splitLine may change (for the edit history):
// splitting a bounded run makes its first part the line's last run, and the run
// repair that follows reaches back over it.
std::int32_t splitReachBack(const DocumentState& document);

// Layout-mode join at or past the end of the cursor line: pads the line to the
// cursor column with spaces and appends the next line to it. With save, the line
// break goes to the cut buffer.
void joinNextLine(EditorState& state, bool save);

}  // namespace kelmet
