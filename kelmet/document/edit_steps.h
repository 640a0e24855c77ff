// Steps shared by the deletion, split and join primitives; not for commands.
#pragma once

#include <cstdint>

namespace kelmet {

struct EditorState;
struct LineChunk;

// The bounded close-up: the cells of the cursor cell's run after it move one cell
// to the left (across chunks) and the run's vacated last cell gets a space. Run
// widths, attributes and counts stay. Returns fieldEnd, one beyond the first
// column after the run, for shiftMarksInField.
std::int32_t closeUpBoundedRun(EditorState& state, LineChunk* chunk, int offset);

// Takes the cell at offset out of its chunk: the cells after it and the end slot
// move down by one.
void removeCell(LineChunk* chunk, int offset);

// Frees a chunk that a deletion emptied, unless it is the line head
// (currentLineHead). Its end slot goes to its predecessor, so the line's
// end-of-line attribute survives when it was the last chunk. Returns the
// predecessor, or nullptr when the chunk stays.
LineChunk* releaseIfEmptied(EditorState& state, LineChunk* chunk);

// Layout-mode join at or past the end of the cursor line: pads the line to the
// cursor column with spaces and appends the next line to it.
void joinNextLine(EditorState& state, bool save);

}  // namespace kelmet
