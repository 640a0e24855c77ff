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
  locateCursorInLine(state.document);
}

void placeCursorAtStart(EditorState& state) {
  DocumentState& document = state.document;
  ViewState& view = state.view;
  document.currentLineHead = document.firstLineHead;
  document.currentChunk = document.firstLineHead;
  view.topLineHead = document.firstLineHead;
  document.cursorLine = 1;
  document.cursorColumn = 0;
  view.cursorRow = kWindowTopRow;
  view.topLine = 1;
  view.leftColumn = 0;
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

void locateCursorInLine(DocumentState& document) {
  const ColumnPlace place = placeOfColumn(document.currentLineHead, document.cursorColumn);
  document.currentChunk = place.chunk;
  document.chunkRemainder = place.remainder;
  document.chunkOffset = place.remainder > 0 ? place.chunk->count - place.remainder : place.chunk->count;
}

LinePosition cursorPosition(const DocumentState& document) {
  LineChunk* chunk = document.currentChunk;
  if (document.chunkRemainder <= 0)
    return LinePosition{chunk, chunk->count, document.cursorColumn + document.chunkRemainder};
  return LinePosition{chunk, chunk->count - document.chunkRemainder, document.cursorColumn};
}

std::int32_t lastWindowLine(const ViewState& view) { return view.topLine + view.layout.windowRows() - 1; }

std::int16_t windowRowOf(const ViewState& view, std::int32_t line) {
  if (line < view.topLine || line > lastWindowLine(view)) return 0;
  return static_cast<std::int16_t>(line - view.topLine + kWindowTopRow);
}

void followCursorHorizontally(EditorState& state) {
  DocumentState& document = state.document;
  ViewState& view = state.view;
  if (view.leftColumn <= document.cursorColumn && document.cursorColumn < view.leftColumn + kWindowColumns) return;
  view.leftColumn = document.cursorColumn - (kWindowColumns - 1);
  if (view.leftColumn < 0) view.leftColumn = 0;
  requestFullRedraw(view);
}

void followCursorVertically(EditorState& state, bool placeAtBottom) {
  DocumentState& document = state.document;
  ViewState& view = state.view;
  if (const std::int16_t row = windowRowOf(view, document.cursorLine)) {
    view.cursorRow = row;
    return;
  }
  view.cursorRow = kWindowTopRow;
  view.topLineHead = document.currentLineHead;
  const int lowestRow = placeAtBottom ? view.layout.windowBottomRow() : 0;
  while (lowestRow > view.cursorRow && view.topLineHead != document.firstLineHead) {
    view.topLineHead = view.topLineHead->prevLine;
    ++view.cursorRow;
  }
  requestFullRedraw(view);
}

void shiftMarksOnLine(const DocumentState& document, FormPosition& mark, int delta) {
  if (mark.line == document.cursorLine && mark.column > document.cursorColumn) mark.column += delta;
}

void shiftMarksInField(const DocumentState& document, FormPosition& mark, int delta, std::int32_t fieldEnd) {
  if (mark.line == document.cursorLine && document.cursorColumn < mark.column && mark.column < fieldEnd)
    mark.column += delta;
}

void moveMarksAfterSplit(const DocumentState& document, FormPosition& mark) {
  if (mark.line == document.cursorLine && mark.column > document.cursorColumn) {
    mark.column -= document.cursorColumn;
    mark.line += 1;
  } else if (mark.line > document.cursorLine) {
    mark.line += 1;
  }
}

void moveMarksAfterJoin(const DocumentState& document, FormPosition& mark) {
  if (mark.line == document.cursorLine + 1) mark.column += document.cursorColumn;
  if (mark.line == document.cursorLine && mark.column > document.cursorColumn) mark.column = document.cursorColumn;
  if (mark.line > document.cursorLine) mark.line -= 1;
}

LineChunk* lineHeadAt(const DocumentState& document, std::int32_t number) {
  LineChunk* head = document.firstLineHead;
  for (std::int32_t i = 1; i < number && head->nextLine != nullptr; ++i) head = head->nextLine;
  return head;
}

}  // namespace kelmet
