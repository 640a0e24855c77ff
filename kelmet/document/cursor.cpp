// Locating the cursor in the chunk chain, the window following the cursor, and
// the four selection-mark adjustments applied by every edit.
#include "kelmet/document/cursor.h"

#include "kelmet/document/editor_state.h"
#include "kelmet/document/line_walk.h"

namespace kelmet {

// The walk starts at 2, so cursorRow 2 stays on topLineHead and cursorRow 5 follows three links.
// Nothing checks for the end of the chain, so cursorRow must name a line that exists.
void locateCursor(EditorState& state) {
  LineChunk* head = state.topLineHead;
  for (int i = 2; i < state.cursorRow; ++i) head = head->nextLine;
  state.currentLineHead = head;
  locateCursorInLine(state);
}

// Leaves chunkRemainder and chunkOffset as they were; locate the cursor before relying on them.
void placeCursorAtStart(EditorState& state) {
  state.currentLineHead = state.firstLineHead;
  state.currentChunk = state.firstLineHead;
  state.topLineHead = state.firstLineHead;
  state.cursorLine = 1;
  state.cursorColumn = 0;
  state.cursorRow = kWindowTopRow;
  state.topLine = 1;
  state.leftColumn = 0;
}

// The remainder counts cells from the column to the end of the chunk found. With chunks of 10 and
// 5 cells, column 12 gives -2, then 3 in the second chunk; column 17 ends at -2, two cells past
// the line's end.
ColumnPlace placeOfColumn(LineChunk* head, std::int32_t column) {
  LineChunk* chunk = head;
  std::int32_t remainder = chunk->count - column;
  while (remainder <= 0 && chunk->nextChunk != nullptr) {
    chunk = chunk->nextChunk;
    remainder += chunk->count;
  }
  return ColumnPlace{chunk, remainder};
}

void locateCursorInLine(EditorState& state) {
  const ColumnPlace place = placeOfColumn(state.currentLineHead, state.cursorColumn);
  state.currentChunk = place.chunk;
  state.chunkRemainder = place.remainder;
  state.chunkOffset = place.remainder > 0 ? place.chunk->count - place.remainder : place.chunk->count;
}

LinePosition cursorPosition(const EditorState& state) {
  // Past the end the remainder is zero or negative, so adding it to the cursor column gives the
  // line's length: 17 - 2 = 15.
  if (state.chunkRemainder <= 0)
    return LinePosition{state.currentChunk, state.currentChunk->count, state.cursorColumn + state.chunkRemainder};
  return LinePosition{state.currentChunk, state.currentChunk->count - state.chunkRemainder, state.cursorColumn};
}

std::int32_t lastWindowLine(const EditorState& state) { return state.topLine + state.layout.windowRows() - 1; }

std::int16_t windowRowOf(const EditorState& state, std::int32_t line) {
  if (line < state.topLine || line > lastWindowLine(state)) return 0;
  return static_cast<std::int16_t>(line - state.topLine + kWindowTopRow);
}

void followCursorHorizontally(EditorState& state) {
  if (state.leftColumn <= state.cursorColumn && state.cursorColumn < state.leftColumn + kWindowColumns) return;
  // The cursor lands in the last visible column, whichever side it left by; near the line's start
  // the result is negative and becomes 0.
  state.leftColumn = state.cursorColumn - (kWindowColumns - 1);
  if (state.leftColumn < 0) state.leftColumn = 0;
  requestFullRedraw(state);
}

void followCursorVertically(EditorState& state, bool placeAtBottom) {
  if (const std::int16_t row = windowRowOf(state, state.cursorLine)) {
    state.cursorRow = row;
    return;
  }
  state.cursorRow = kWindowTopRow;
  state.topLineHead = state.currentLineHead;
  // Without placeAtBottom the bound is 0, so the loop never runs and the cursor line takes the top
  // row.
  while ((placeAtBottom ? state.layout.windowBottomRow() : 0) > state.cursorRow && state.topLineHead != state.firstLineHead) {
    state.topLineHead = state.topLineHead->prevLine;
    ++state.cursorRow;
  }
  requestFullRedraw(state);
}

void shiftMarksOnLine(EditorState& state, Mark& mark, int delta) {
  // A mark exactly at the cursor column stays put.
  if (mark.line == state.cursorLine && mark.column > state.cursorColumn) mark.column += delta;
}

void shiftMarksInField(EditorState& state, Mark& mark, int delta, std::int32_t fieldEnd) {
  if (mark.line == state.cursorLine && state.cursorColumn < mark.column && mark.column < fieldEnd)
    mark.column += delta;
}

void moveMarksAfterSplit(EditorState& state, Mark& mark) {
  // With the cursor at column 4, a mark at column 6 goes to column 2 of the next line; one at
  // column 4 stays.
  if (mark.line == state.cursorLine && mark.column > state.cursorColumn) {
    mark.column -= state.cursorColumn;
    mark.line += 1;
  } else if (mark.line > state.cursorLine) {
    mark.line += 1;
  }
}

void moveMarksAfterJoin(EditorState& state, Mark& mark) {
  // This must precede the line change below: a mark already moved up would be clamped to the
  // cursor column as if it had stood on the cursor line.
  if (mark.line == state.cursorLine + 1) mark.column += state.cursorColumn;
  if (mark.line == state.cursorLine && mark.column > state.cursorColumn) mark.column = state.cursorColumn;
  if (mark.line > state.cursorLine) mark.line -= 1;
}

// A number past the last line yields the last head, one below 1 the first.
LineChunk* lineHeadAt(const EditorState& state, std::int32_t number) {
  LineChunk* head = state.firstLineHead;
  for (std::int32_t i = 1; i < number && head->nextLine != nullptr; ++i) head = head->nextLine;
  return head;
}

}  // namespace kelmet
