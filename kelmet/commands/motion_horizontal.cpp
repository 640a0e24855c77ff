// The motions along one line: one open position left or right, and the jumps to
// the line's first and last open positions. In fill mode they never stop on a
// header cell; a walk that finds nothing open is refused with the beep.
#include "kelmet/commands/motion.h"
#include "kelmet/commands/motion_scan.h"

namespace kelmet {



void cursorLeft(EditorState& state) {
  if (state.layoutMode || state.chunkRemainder < 0) {
    if (state.cursorColumn > 0) --state.cursorColumn;
    return;
  }
  LinePosition p = cursorPosition(state);
  while (p.column > 0) {
    p.retreat();
    if (!hasHeaderBit(p.attribute())) {
      state.cursorColumn = p.column;
      return;
    }
    state.selecting = false;  // a Shift motion across a header does not extend
  }
  motion::refuse(state);
}

// Reads the location fields as they stand, also as insertCell left them after
// typing a character.
void cursorRight(EditorState& state) {
  if (state.layoutMode || state.chunkRemainder <= 0) {
    ++state.cursorColumn;  // into the free columns past the line's end
    return;
  }
  LinePosition p = cursorPosition(state);
  for (;;) {
    p.advance();
    if (!hasHeaderBit(p.attribute())) {
      state.cursorColumn = p.column;
      return;
    }
    if (p.atEnd()) {
      motion::refuse(state);
      return;
    }
    state.selecting = false;
  }
}

void cursorHome(EditorState& state) {
  if (state.layoutMode) {
    state.cursorColumn = 0;
    return;
  }
  // Past the end the walk starts from the end position.
  LinePosition p = cursorPosition(state);
  state.cursorColumn = p.column;
  // Every open cell on the way moves the cursor; the walk runs to column 0.
  std::int32_t lastStop = p.column;
  while (p.column > 0) {
    p.retreat();
    if (hasHeaderBit(p.attribute())) continue;
    if (lastStop - p.column > 1 && state.selecting) {
      // Jumped over a header: the selection restarts in the field landed in.
      state.prevCursorColumn = p.column + 1;
      state.wasSelecting = false;
    }
    state.cursorColumn = p.column;
    lastStop = p.column;
  }
}

void cursorEnd(EditorState& state) {
  if (state.chunkRemainder <= 0) {
    state.cursorColumn += state.chunkRemainder;  // the located chunk is the line's last
    return;
  }
  LinePosition p = cursorPosition(state);
  if (state.layoutMode) {
    state.cursorColumn = p.lineLength();  // every position is open
    return;
  }
  std::int32_t lastStop = p.column;
  while (!p.atEnd()) {
    p.advance();
    if (hasHeaderBit(p.attribute())) continue;
    if (p.column - lastStop > 1 && state.selecting) {
      state.prevCursorColumn = p.column;
      state.wasSelecting = false;
    }
    state.cursorColumn = p.column;
    lastStop = p.column;
  }
}

}  // namespace kelmet
