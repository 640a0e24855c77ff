// The motions along one line: one open position left or right, and the jumps to
// the line's first and last open positions. In fill mode they never stop on a
// header cell; a walk that finds nothing open is refused with the beep.
#include "kelmet/commands/motion.h"
#include "kelmet/commands/motion_scan.h"

namespace kelmet {



void cursorLeft(EditorState& state) {
  if (state.document.layoutMode || state.document.chunkRemainder < 0) {
    if (state.document.cursorColumn > 0) --state.document.cursorColumn;
    return;
  }
  LinePosition p = cursorPosition(state.document);
  while (p.column > 0) {
    p.retreat();
    if (!hasHeaderBit(p.attribute())) {
      state.document.cursorColumn = p.column;
      return;
    }
    state.document.selecting = false;  // a Shift motion across a header does not extend
  }
  motion::refuse(state);
}

// Reads the location fields as they stand, also as insertCell left them after
// typing a character.
void cursorRight(EditorState& state) {
  if (state.document.layoutMode || state.document.chunkRemainder <= 0) {
    ++state.document.cursorColumn;  // into the free columns past the line's end
    return;
  }
  LinePosition p = cursorPosition(state.document);
  for (;;) {
    p.advance();
    if (!hasHeaderBit(p.attribute())) {
      state.document.cursorColumn = p.column;
      return;
    }
    if (p.atEnd()) {
      motion::refuse(state);
      return;
    }
    state.document.selecting = false;
  }
}

void cursorHome(EditorState& state) {
  if (state.document.layoutMode) {
    state.document.cursorColumn = 0;
    return;
  }
  // Past the end the walk starts from the end position.
  LinePosition p = cursorPosition(state.document);
  state.document.cursorColumn = p.column;
  // Every open cell on the way moves the cursor; the walk runs to column 0.
  std::int32_t lastStop = p.column;
  while (p.column > 0) {
    p.retreat();
    if (hasHeaderBit(p.attribute())) continue;
    if (lastStop - p.column > 1 && state.document.selecting) {
      // Jumped over a header: the selection restarts in the field landed in.
      state.document.prevCursorColumn = p.column + 1;
      state.document.wasSelecting = false;
    }
    state.document.cursorColumn = p.column;
    lastStop = p.column;
  }
}

void cursorEnd(EditorState& state) {
  if (state.document.chunkRemainder <= 0) {
    state.document.cursorColumn += state.document.chunkRemainder;  // the located chunk is the line's last
    return;
  }
  LinePosition p = cursorPosition(state.document);
  if (state.document.layoutMode) {
    state.document.cursorColumn = p.lineLength();  // every position is open
    return;
  }
  std::int32_t lastStop = p.column;
  while (!p.atEnd()) {
    p.advance();
    if (hasHeaderBit(p.attribute())) continue;
    if (p.column - lastStop > 1 && state.document.selecting) {
      state.document.prevCursorColumn = p.column;
      state.document.wasSelecting = false;
    }
    state.document.cursorColumn = p.column;
    lastStop = p.column;
  }
}

}  // namespace kelmet
