// Locating the cursor in the chunk chain, the window following the cursor, and
// the four selection-mark adjustments applied by every edit.
#include "kelmet/document/cursor.h"

#include "kelmet/document/editor_state.h"
#include "kelmet/document/line_walk.h"
#include "kelmet/document/view_positions.h"

namespace kelmet {

// Walks down from topLineHead by the cursor's row, not by cursorLine, so both view fields must be
// right before the call; the links are followed without a null check.
void locateCursor(EditorState& state) {
  LineChunk* head = state.view.topLineHead;
  for (std::int32_t i = rowsBelowWindowTop(state.view.cursorRow); i > 0; --i) head = head->nextLine;
  state.document.currentLineHead = head;
  locateCursorInLine(state.document);
}

// Leaves chunkRemainder and chunkOffset as they were, so the cursor still has to be located before
// its cell is used.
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

// The remainder counts the cells from the column to the chunk's end. With chunks of 35 and 10
// cells, column 40 gives -5, then 5: index 5 of the second chunk. Zero or less on return means the
// column lies at or past the line's end.
ColumnPlace placeOfColumn(LineChunk* head, TextColumn column) {
  LineChunk* chunk = head;
  std::int32_t remainder = chunk->count - column.value();
  // Zero moves on too, so a column on a chunk boundary lands on the next chunk's first cell.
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
  document.chunkOffset = place.index();
}

LinePosition cursorPosition(const DocumentState& document) {
  LineChunk* chunk = document.currentChunk;
  // In the free columns the position takes the line's end column, not the cursor's.
  if (!document.cursorOnCell()) return LinePosition{chunk, chunk->count, document.lineEndColumn()};
  return LinePosition{chunk, document.cursorCellIndex(), document.cursorColumn};
}

void followCursorHorizontally(EditorState& state) {
  DocumentState& document = state.document;
  ViewState& view = state.view;
  if (windowShowsColumn(view, document.cursorColumn)) return;
  view.leftColumn = leftColumnShowingAtRight(document.cursorColumn);
  requestFullRedraw(view);
}

void followCursorVertically(EditorState& state, bool placeAtBottom) {
  DocumentState& document = state.document;
  ViewState& view = state.view;
  if (const std::optional<ScreenRow> row = windowRowOf(view, document.cursorLine)) {
    view.cursorRow = *row;
    return;
  }
  view.cursorRow = kWindowTopRow;
  // currentLineHead must already be the head of the cursor's line.
  view.topLineHead = document.currentLineHead;
  const ScreenRow lowestRow = placeAtBottom ? view.layout.windowBottomRow() : ScreenRow{0};
  // Stops at the first line, so near the form's start the cursor ends up above the bottom row.
  while (lowestRow > view.cursorRow && view.topLineHead != document.firstLineHead) {
    view.topLineHead = view.topLineHead->prevLine;
    ++view.cursorRow;
  }
  requestFullRedraw(view);
}

// A mark exactly at the cursor stays put.
void shiftMarksOnLine(const DocumentState& document, FormPosition& mark, int delta) {
  if (mark.line == document.cursorLine && mark.column > document.cursorColumn) mark.column += delta;
}

void shiftMarksInField(const DocumentState& document, FormPosition& mark, int delta, TextColumn fieldEnd) {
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
  // Comes last: a mark from the joined line, already moved right, would otherwise be pulled back
  // to the cursor by the step before.
  if (mark.line > document.cursorLine) mark.line -= 1;
}

// Counts from 1; a number past the end gives the last line.
LineChunk* lineHeadAt(const DocumentState& document, LineNumber number) {
  LineChunk* head = document.firstLineHead;
  for (LineNumber i = 1; i < number && head->nextLine != nullptr; ++i) head = head->nextLine;
  return head;
}

}  // namespace kelmet
