// Taking characters out of lines: deletion under the cursor, and delete-or-join
// (the cut and Ctrl-Y workhorse).
#pragma once

namespace kelmet {

struct EditorState;

// Deletes the character under the cursor (never joins). Marks the form modified
// when it deletes. Leaves the location fields invalid.
void deleteUnderCursor(EditorState& state);

// Deletes the character under the cursor, or at a line end joins the next line
// (layout mode) / steps to the next line (fill mode). With save, hands what it
// removes to the cut buffer. Leaves the location fields valid for the cursor.
void deleteOrJoin(EditorState& state, bool save);

}  // namespace kelmet
