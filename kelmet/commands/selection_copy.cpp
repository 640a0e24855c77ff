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
#include "kelmet/document/line_walk.h"

namespace kelmet {

void copySelection(EditorState& state) {
  DocumentState& document = state.document;
  emptyCutBuffer(state);
  FormPosition end = document.selEnd;
  // The reading position: a line, its head, and the position on it (past the
  // line's end: its end position, keeping the column).
  LineNumber line = document.selStart.line;
  LineChunk* head = lineHeadAt(document, line);
  LinePosition at = LinePosition::at(head, document.selStart.column);
  bool fieldLimited = false;  // fill mode: the end mark has been pulled into this field
  for (;;) {
    const FormPosition position{line, at.column};
    if (position == end || before(end, position)) return;
    if (!at.atEnd()) {
      const std::uint8_t attribute = at.attribute();
      pushCutPair(state, at.character(), CellAttribute{attribute});
      if (!document.layoutMode && hasBoundedBit(attribute) && !fieldLimited) {
        const TextColumn runEnd = at.runEnd();
        if (end.line != line || end.column > runEnd) end = FormPosition{line, runEnd};
        fieldLimited = true;
      }
      at.advance();
      continue;
    }
    // At or past the line's end.
    if (nextLineOf(head) == nullptr) return;
    if (document.layoutMode) pushCutLineBreak(state, at.attribute());
    if (end.line == line) return;
    head = nextLineOf(head);
    line += 1;
    at = LinePosition::start(head);
    fieldLimited = false;
  }
}

}  // namespace kelmet
