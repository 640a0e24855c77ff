// Copy without touching the form: a walk over the selection that saves exactly
// the pairs a saving cut would save, in the same order.
//
// A cut deletes at a fixed cursor while the end mark moves towards it; the walk
// instead moves a reading position over the unchanged text and keeps the end mark
// where it is. The cut's rules carry over position by position:
// - a cell is saved as (character, attribute);
// - fill mode, a bounded cell: the cut closes the field up and never reaches past
//   the field's end, so the end mark is pulled back to the first column after the run;
// - at a line's end in layout mode the cut saves a line-break pair and joins the
//   next line; when the end mark lies on this line, the join pulls it back to the
//   cursor and the cut is over;
// - at a line's end in fill mode nothing is saved and the cut goes on at column 0
//   of the next line, unless the end mark lies on this line (nothing left to cut);
// - at the end of the last line the cut is over.
#include <cstdint>

#include "kelmet/commands/selection.h"
#include "kelmet/document/cut_buffer.h"
#include "kelmet/document/cursor.h"
#include "kelmet/document/editor_state.h"
#include "kelmet/document/line_chunk.h"

namespace kelmet {

namespace {

// A reading position: a line head, the chunk and index of the cell at `column`
// (or the last chunk and its count at the line's end), and the line's number.
struct Reader {
  LineChunk* head;
  LineChunk* chunk;
  int index;
  std::int32_t line;
  std::int32_t column;

  void settle() {
    while (index >= chunk->count && chunk->nextChunk != nullptr) {
      index -= chunk->count;
      chunk = chunk->nextChunk;
    }
  }
  bool onCell() const { return index < chunk->count; }
  void advance() {
    ++index;
    ++column;
    settle();
  }
  // Attribute of the cell under the reader; the run it starts ends at the first
  // cell of another attribute or at the line's end.
  std::int32_t runEnd() const {
    const std::uint8_t attribute = chunk->attrs[index];
    Reader probe = *this;
    while (probe.onCell() && probe.chunk->attrs[probe.index] == attribute) probe.advance();
    return probe.column;
  }
};

// The reader at `column` of line `line`, found as locateCursor finds the cursor
// (past the line's end: at its end, keeping `column`).
Reader readerAt(const EditorState& state, std::int32_t line, std::int32_t column) {
  LineChunk* head = lineHeadAt(state, line);
  LineChunk* chunk = head;
  std::int32_t remainder = chunk->count - column;
  while (remainder <= 0 && chunk->nextChunk != nullptr) {
    chunk = chunk->nextChunk;
    remainder += chunk->count;
  }
  const int index = remainder > 0 ? chunk->count - remainder : chunk->count;
  return Reader{head, chunk, index, line, column};
}

}  // namespace

void copySelection(EditorState& state) {
  emptyCutBuffer(state);
  Mark end = state.selEnd;
  Reader at = readerAt(state, state.selStart.line, state.selStart.column);
  bool fieldLimited = false;  // fill mode: the end mark has been pulled into this field
  for (;;) {
    const Mark position{at.line, at.column};
    if (position == end || before(end, position)) return;
    if (at.onCell()) {
      const std::uint8_t attribute = at.chunk->attrs[at.index];
      pushCutPair(state, at.chunk->chars[at.index], attribute);
      if (!state.layoutMode && hasBoundedBit(attribute) && !fieldLimited) {
        const std::int32_t runEnd = at.runEnd();
        if (end.line != at.line || end.column > runEnd) end = Mark{at.line, runEnd};
        fieldLimited = true;
      }
      at.advance();
      continue;
    }
    // At or past the line's end.
    if (at.head->nextLine == nullptr) return;
    if (end.line == at.line) {
      if (state.layoutMode) pushCutPair(state, 0, static_cast<std::uint8_t>(endSlot(at.chunk) + kJoinMarker));
      return;
    }
    if (state.layoutMode) pushCutPair(state, 0, static_cast<std::uint8_t>(endSlot(at.chunk) + kJoinMarker));
    at.head = at.head->nextLine;
    at.chunk = at.head;
    at.index = 0;
    at.line += 1;
    at.column = 0;
    fieldLimited = false;
    at.settle();
  }
}

}  // namespace kelmet
