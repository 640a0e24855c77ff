// Locating the cursor in the chunk chain, the window following the cursor, and
// the four selection-mark adjustments applied by every edit.
#include "kelmet/document/cursor.h"

#include "kelmet/document/editor_state.h"
#include "kelmet/document/line_walk.h"

namespace kelmet {

void locateCursor(EditorState& state) {
  LineChunk* head = state.view.topLineHead;
  for (int i = 2; i < state.view.cursorRow; ++i) head = head->nextLine;
  state.document.currentLineHead = head;
  locateCursorInLine(state);
}

void placeCursorAtStart(EditorState& state) {
  state.document.currentLineHead = state.document.firstLineHead;
  state.document.currentChunk = state.document.firstLineHead;
  state.view.topLineHead = state.document.firstLineHead;
  state.document.cursorLine = 1;
  state.document.cursorColumn = 0;
  state.view.cursorRow = kWindowTopRow;
  state.view.topLine = 1;
  state.view.leftColumn = 0;
}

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
  const ColumnPlace place = placeOfColumn(state.document.currentLineHead, state.document.cursorColumn);
  state.document.currentChunk = place.chunk;
  state.document.chunkRemainder = place.remainder;
  state.document.chunkOffset = place.remainder > 0 ? place.chunk->count - place.remainder : place.chunk->count;
}

LinePosition cursorPosition(const EditorState& state) {
  if (state.document.chunkRemainder <= 0)
    return LinePosition{state.document.currentChunk, state.document.currentChunk->count, state.document.cursorColumn + state.document.chunkRemainder};
  return LinePosition{state.document.currentChunk, state.document.currentChunk->count - state.document.chunkRemainder, state.document.cursorColumn};
}

std::int32_t lastWindowLine(const EditorState& state) { return state.view.topLine + state.view.layout.windowRows() - 1; }

std::int16_t windowRowOf(const EditorState& state, std::int32_t line) {
  if (line < state.view.topLine || line > lastWindowLine(state)) return 0;
  return static_cast<std::int16_t>(line - state.view.topLine + kWindowTopRow);
}

void followCursorHorizontally(EditorState& state) {
  if (state.view.leftColumn <= state.document.cursorColumn && state.document.cursorColumn < state.view.leftColumn + kWindowColumns) return;
  state.view.leftColumn = state.document.cursorColumn - (kWindowColumns - 1);
  if (state.view.leftColumn < 0) state.view.leftColumn = 0;
  requestFullRedraw(state.view);
}

void followCursorVertically(EditorState& state, bool placeAtBottom) {
  if (const std::int16_t row = windowRowOf(state, state.document.cursorLine)) {
    state.view.cursorRow = row;
    return;
  }
  state.view.cursorRow = kWindowTopRow;
  state.view.topLineHead = state.document.currentLineHead;
  while ((placeAtBottom ? state.view.layout.windowBottomRow() : 0) > state.view.cursorRow && state.view.topLineHead != state.document.firstLineHead) {
    state.view.topLineHead = state.view.topLineHead->prevLine;
    ++state.view.cursorRow;
  }
  requestFullRedraw(state.view);
}

void shiftMarksOnLine(EditorState& state, Mark& mark, int delta) {
  if (mark.line == state.document.cursorLine && mark.column > state.document.cursorColumn) mark.column += delta;
}

void shiftMarksInField(EditorState& state, Mark& mark, int delta, std::int32_t fieldEnd) {
  if (mark.line == state.document.cursorLine && state.document.cursorColumn < mark.column && mark.column < fieldEnd)
    mark.column += delta;
}

void moveMarksAfterSplit(EditorState& state, Mark& mark) {
  if (mark.line == state.document.cursorLine && mark.column > state.document.cursorColumn) {
    mark.column -= state.document.cursorColumn;
    mark.line += 1;
  } else if (mark.line > state.document.cursorLine) {
    mark.line += 1;
  }
}

void moveMarksAfterJoin(EditorState& state, Mark& mark) {
  if (mark.line == state.document.cursorLine + 1) mark.column += state.document.cursorColumn;
  if (mark.line == state.document.cursorLine && mark.column > state.document.cursorColumn) mark.column = state.document.cursorColumn;
  if (mark.line > state.document.cursorLine) mark.line -= 1;
}

LineChunk* lineHeadAt(const EditorState& state, std::int32_t number) {
  LineChunk* head = state.document.firstLineHead;
  for (std::int32_t i = 1; i < number && head->nextLine != nullptr; ++i) head = head->nextLine;
  return head;
}

}  // namespace kelmet
