// The field motions behind Tab, Shift-Tab and Enter in fill mode. A field is a run
// of positions without the header bit; these motions go by the header bit in both
// editing modes.
#include "kelmet/commands/motion.h"
#include "kelmet/commands/motion_scan.h"
#include "kelmet/document/cursor.h"

namespace kelmet {

namespace {

void landOn(EditorState& state, LineChunk* head, LineNumber line, TextColumn column, bool placeAtBottom) {
  state.document.cursorLine = line;
  state.document.cursorColumn = column;
  state.document.currentLineHead = head;
  followCursorVertically(state, placeAtBottom);
  followCursorHorizontally(state);
}

}  // namespace

// The first position without the header bit once a header has been passed;
// entering a new line counts as passing one.
void nextField(EditorState& state, bool headerPassed) {
  if (!nextFieldIfAny(state, headerPassed)) motion::refuse(state);  // the viewport stays
}

bool nextFieldIfAny(EditorState& state, bool headerPassed) {
  DocumentState& document = state.document;
  LineChunk* head = document.currentLineHead;
  LineNumber line = document.cursorLine;
  LinePosition p;
  bool onLine = false;
  if (document.cursorOnCell()) {
    p = cursorPosition(document);
    p.advance();
    onLine = true;
  }
  for (;;) {
    if (onLine) {
      for (;;) {
        const bool header = hasHeaderBit(p.attribute());
        if (headerPassed && !header) {
          landOn(state, head, line, p.column, false);
          return true;
        }
        if (header) headerPassed = true;
        if (p.atEnd()) break;
        p.advance();
      }
    }
    head = nextLineOf(head);
    if (head == nullptr) return false;
    ++line;
    headerPassed = true;
    p = LinePosition::start(head);
    onLine = true;
  }
}

// The last cell of the nearest earlier field that a header closes. On the cursor's
// line only headers up to the cursor's column close a field.
void previousField(EditorState& state) {
  DocumentState& document = state.document;
  LineChunk* head = document.currentLineHead;
  LineNumber line = document.cursorLine;
  bool cursorLine = true;
  for (;;) {
    TextColumn lastOpen = -1;
    TextColumn target = -1;
    LinePosition p = LinePosition::start(head);
    for (;;) {
      // Right of the cursor nothing counts any more on its own line.
      if (cursorLine && p.column > document.prevCursorColumn) break;
      if (!hasHeaderBit(p.attribute())) {
        lastOpen = p.column;
      } else if (lastOpen >= 0) {
        target = lastOpen;
        lastOpen = -1;
      }
      if (p.atEnd()) break;
      p.advance();
    }
    if (target >= 0) {
      landOn(state, head, line, target, true);
      return;
    }
    if (head == document.firstLineHead) {
      motion::refuse(state);
      return;
    }
    head = previousLineOf(head);
    --line;
    cursorLine = false;
  }
}

}  // namespace kelmet
