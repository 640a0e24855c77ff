// Taking characters out of lines: deletion under the cursor, and delete-or-join
// (the cut and Ctrl-Y workhorse).
#pragma once

#include <cstdint>

#include "kelmet/document/edit_reach.h"
#include "kelmet/document/line_walk.h"

namespace kelmet {

struct EditorState;
struct DocumentState;

// Deletes the character under the cursor (never joins). Marks the form modified
// when it deletes. Leaves the location fields invalid; returns where the cursor
// column now falls (the line's end past it).
LinePosition deleteUnderCursor(EditorState& state);

// What `count` deletions under the cursor may change from the cursor on (for the
// edit history): the rest of a bounded run, which closes up keeping its width
// (for one deletion: moves left), or the unbounded cells taken out, and where
// they run into a bounded run (a line not normalised), the rest of that run.
EditReach deletionReach(const DocumentState& document, std::int32_t count);

// The same for a replacement: `count` deletions under the cursor, then typed
// insertions at the cursor.
EditReach replacementReach(const DocumentState& document, std::int32_t count);

// Deletes the character under the cursor, or at a line end joins the next line
// (layout mode) / steps to the next line (fill mode). With save, hands what it
// removes to the cut buffer. Leaves the location fields valid for the cursor.
void deleteOrJoin(EditorState& state, bool save);

}  // namespace kelmet
