// Taking characters out of lines: Del's deletion under the cursor, the close-up
// of a bounded run, and deleteOrJoin, the step that Ctrl-Y and the cut repeat
// until they are done.
#include "kelmet/document/deletion.h"

#include <cstring>

#include "kelmet/document/cursor.h"
#include "kelmet/document/cut_buffer.h"
#include "kelmet/document/editor_state.h"
#include "kelmet/document/line_break.h"
#include "kelmet/document/line_walk.h"

namespace kelmet {

namespace {

// Takes the cell at offset out of its chunk: the cells after it and the end slot
// move down by one.
void removeCell(LineChunk* chunk, int offset) {
  std::memmove(chunk->chars + offset, chunk->chars + offset + 1, chunk->count - offset - 1);
  std::memmove(chunk->attrs + offset, chunk->attrs + offset + 1, chunk->count - offset);
  chunk->count = static_cast<std::int16_t>(chunk->count - 1);
}

// Frees a chunk that a deletion emptied, unless it is the line head
// (currentLineHead). Its end slot goes to its predecessor, so the line's
// end-of-line attribute survives when it was the last chunk. Returns the
// predecessor, or nullptr when the chunk stays.
LineChunk* releaseIfEmptied(EditorState& state, LineChunk* chunk) {
  if (chunk->count != 0 || chunk == state.document.currentLineHead) return nullptr;
  return releaseEmptyChunk(state, chunk);
}

// Deleting inside a bounded run: the run closes up and keeps its width, so the
// runs behind it keep their columns. The cells of the cursor cell's run after it
// move one cell to the left (across chunks) and the run's vacated last cell gets
// a space. Returns fieldEnd, one beyond the first column after the run, for
// shiftMarksInField.
TextColumn closeUpBoundedRun(DocumentState& document, LineChunk* chunk, int offset) {
  const std::uint8_t runAttribute = chunk->attrs[offset];
  LinePosition vacated{chunk, offset, document.cursorColumn};
  LinePosition cell = vacated;
  for (cell.advance(); !cell.atEnd() && cell.attribute() == runAttribute; cell.advance()) {
    vacated.setCharacter(cell.character());
    vacated = cell;
  }
  vacated.setCharacter(' ');
  return vacated.column + 2;
}

// Takes the cell at offset out of the cursor line without closing up a bounded
// run: the cells behind it, and the marks behind it on that line, move one column
// left. The caller repairs the runs where needed and releases the chunk if it
// emptied.
void takeOutCell(DocumentState& document, LineChunk* chunk, int offset) {
  shiftMarksOnLine(document, document.selStart, -1);
  shiftMarksOnLine(document, document.selEnd, -1);
  --document.charCount;
  removeCell(chunk, offset);
}

}  // namespace

LinePosition deleteUnderCursor(EditorState& state) {
  DocumentState& document = state.document;
  const TextColumn column = document.cursorColumn;
  if (!document.cursorOnCell()) return cursorPosition(document);
  noteEdit(state);
  LineChunk* chunk = document.currentChunk;
  const int offset = document.cursorCellIndex();
  if (hasBoundedBit(chunk->attrs[offset])) {
    const TextColumn fieldEnd = closeUpBoundedRun(document, chunk, offset);
    shiftMarksInField(document, document.selStart, -1, fieldEnd);
    shiftMarksInField(document, document.selEnd, -1, fieldEnd);
    return LinePosition{chunk, offset, column};
  }
  // An unbounded cell belongs to the line's last run: taking it out needs no repair.
  takeOutCell(document, chunk, offset);
  LinePosition now{chunk, offset, column};
  if (LineChunk* predecessor = releaseIfEmptied(state, chunk)) now = LinePosition::endIn(predecessor, column);
  now.settle();
  return now;
}

namespace {

// What `count` deletions under the cursor, then (thenTyped) typed insertions
// there, may change from the cursor on. An unbounded cell is taken out, and the
// cell behind it comes to the cursor; the first bounded cell to come closes its
// run up, and every later deletion and insertion stays in that run, which keeps
// its width. In a normalised line an unbounded cell belongs to the line's last
// run, so none comes; a line loaded as its attribute file has it need not be.
EditReach removalReach(const DocumentState& document, std::int32_t count, bool thenTyped) {
  if (!document.cursorOnCell()) return EditReach{};
  LinePosition cell = cursorPosition(document);
  std::int32_t taken = 0;
  while (taken < count && !cell.atEnd() && !hasBoundedBit(cell.attribute())) {
    cell.advance();
    ++taken;
  }
  const bool reachesBoundedRun = !cell.atEnd() && hasBoundedBit(cell.attribute()) && (taken < count || thenTyped);
  if (!reachesBoundedRun) return EditReach{0, count, Moved::none};
  const std::int32_t cells = (cell.runEnd() - document.cursorColumn).value();
  const bool fieldMove = count == 1 && taken == 0 && !thenTyped && cells > 1;
  return EditReach{0, cells, fieldMove ? Moved::left : Moved::none};
}

}  // namespace

EditReach deletionReach(const DocumentState& document, std::int32_t count) {
  return removalReach(document, count, false);
}

EditReach replacementReach(const DocumentState& document, std::int32_t count) {
  return removalReach(document, count, true);
}

namespace {

void deleteCellStep(EditorState& state, bool save) {
  DocumentState& document = state.document;
  LineChunk* chunk = document.currentChunk;
  const int offset = document.cursorCellIndex();
  const std::uint8_t attribute = chunk->attrs[offset];
  if (save) pushCutPair(state, chunk->chars[offset], CellAttribute{attribute});

  if (!document.layoutMode && hasBoundedBit(attribute)) {
    // Fill mode never lets a deletion leave the field: the end mark is pulled
    // back to the first column after the run, and then moves in with it.
    const TextColumn fieldEnd = closeUpBoundedRun(document, chunk, offset);
    if (document.selEnd.line != document.cursorLine || document.selEnd.column >= fieldEnd)
      document.selEnd = FormPosition{document.cursorLine, fieldEnd - 1};
    shiftMarksInField(document, document.selEnd, -1, fieldEnd);
    return;
  }

  takeOutCell(document, chunk, offset);

  // Repair from the cell that now stands at the cursor column, or from the
  // end-of-line attribute when none follows.
  LinePosition from{chunk, offset, document.cursorColumn};
  from.settle();
  document.currentChunk = from.chunk;
  normaliseRuns(document, from.index);
  document.currentChunk = chunk;

  if (LineChunk* predecessor = releaseIfEmptied(state, chunk)) document.currentChunk = predecessor;

  // The location fields follow as locateCursor would find the cursor column.
  --document.chunkRemainder;
  while (document.chunkRemainder == 0 && document.currentChunk->nextChunk != nullptr) {
    document.currentChunk = document.currentChunk->nextChunk;
    document.chunkRemainder = document.currentChunk->count;
  }
  document.chunkOffset = document.cursorOnCell() ? document.cursorCellIndex() : document.currentChunk->count;
}

}  // namespace

void deleteOrJoin(EditorState& state, bool save) {
  DocumentState& document = state.document;
  if (document.cursorOnCell()) {
    deleteCellStep(state, save);
    return;
  }
  LineChunk* next = document.currentLineHead->nextLine;
  if (next == nullptr) {
    // The end of the form: what was to be removed is gone.
    document.selEnd = document.selStart;
    return;
  }
  if (!document.layoutMode) {
    // Fill mode keeps line breaks: step to column 0 of the next line.
    ++document.cursorLine;
    document.cursorColumn = 0;
    document.selStart.line += 1;
    document.selStart.column = 0;
    document.currentLineHead = next;
    locateCursorInLine(document);
    return;
  }
  joinNextLine(state, save);
}

}  // namespace kelmet
