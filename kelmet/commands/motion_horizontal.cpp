// The motions along one line: one open position left or right, and the jumps to
// the line's first and last open positions. In fill mode they never stop on a
// header cell; a walk that finds nothing open is refused with the beep.
#include "kelmet/commands/motion.h"
#include "kelmet/commands/motion_scan.h"

namespace kelmet {

void cursorLeft(EditorState& state) {
  DocumentState& document = state.document;
  if (document.layoutMode || document.cursorPastLineEnd()) {
    if (document.cursorColumn > 0) --document.cursorColumn;
    return;
  }
  LinePosition p = cursorPosition(document);
  while (p.column > 0) {
    p.retreat();
    if (!hasHeaderBit(p.attribute())) {
      document.cursorColumn = p.column;
      return;
    }
    document.selecting = false;  // a Shift motion across a header does not extend
  }
  motion::refuse(state);
}

// Reads the location fields as they stand, also as insertCell left them after
// typing a character.
void cursorRight(EditorState& state) {
  DocumentState& document = state.document;
  if (document.layoutMode || !document.cursorOnCell()) {
    ++document.cursorColumn;  // into the free columns past the line's end
    return;
  }
  LinePosition p = cursorPosition(document);
  for (;;) {
    p.advance();
    if (!hasHeaderBit(p.attribute())) {
      document.cursorColumn = p.column;
      return;
    }
    if (p.atEnd()) {
      motion::refuse(state);
      return;
    }
    document.selecting = false;
  }
}

void cursorHome(EditorState& state) {
  DocumentState& document = state.document;
  if (document.layoutMode) {
    document.cursorColumn = 0;
    return;
  }
  // Past the end the walk starts from the end position.
  LinePosition p = cursorPosition(document);
  document.cursorColumn = p.column;
  // Every open cell on the way moves the cursor; the walk runs to column 0.
  TextColumn lastStop = p.column;
  while (p.column > 0) {
    p.retreat();
    if (hasHeaderBit(p.attribute())) continue;
    if (lastStop - p.column > 1 && document.selecting) {
      // Jumped over a header: the selection restarts in the field landed in.
      document.prevCursorColumn = p.column + 1;
      document.wasSelecting = false;
    }
    document.cursorColumn = p.column;
    lastStop = p.column;
  }
}

void cursorEnd(EditorState& state) {
  DocumentState& document = state.document;
  if (!document.cursorOnCell()) {
    document.cursorColumn = document.lineEndColumn();
    return;
  }
  LinePosition p = cursorPosition(document);
  if (document.layoutMode) {
    document.cursorColumn = p.lineLength();  // every position is open
    return;
  }
  TextColumn lastStop = p.column;
  while (!p.atEnd()) {
    p.advance();
    if (hasHeaderBit(p.attribute())) continue;
    if (p.column - lastStop > 1 && document.selecting) {
      document.prevCursorColumn = p.column;
      document.wasSelecting = false;
    }
    document.cursorColumn = p.column;
    lastStop = p.column;
  }
}

}  // namespace kelmet
