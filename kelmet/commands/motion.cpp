// The motion key commands: each locates the cursor (or sets up its own scan
// start), runs one motion and lets the window follow the cursor.
#include "kelmet/commands/motion.h"

#include "kelmet/commands/motion_scan.h"
#include "kelmet/document/cursor.h"

namespace kelmet {

void leftCommand(EditorState& state) {
  locateCursor(state);
  cursorLeft(state);
  followCursorHorizontally(state);
}

void rightCommand(EditorState& state) {
  locateCursor(state);
  cursorRight(state);
  followCursorHorizontally(state);
}

void homeCommand(EditorState& state) {
  locateCursor(state);
  cursorHome(state);
  followCursorHorizontally(state);
}

void endCommand(EditorState& state) {
  locateCursor(state);
  cursorEnd(state);
  followCursorHorizontally(state);
}

void downCommand(EditorState& state) {
  locateCursor(state);
  cursorDown(state, state.cursorLine);
  followCursorVertically(state, true);
  followCursorHorizontally(state);
}

void upCommand(EditorState& state) {
  locateCursor(state);
  cursorUp(state, state.cursorLine);
  followCursorVertically(state, false);
  followCursorHorizontally(state);
}

void pageDownCommand(EditorState& state) {
  locateCursor(state);
  cursorDown(state, state.topLine + 22);
  followCursorVertically(state, false);
  followCursorHorizontally(state);
}

void pageUpCommand(EditorState& state) {
  locateCursor(state);
  cursorUp(state, state.topLine);
  followCursorVertically(state, true);
  followCursorHorizontally(state);
}

// Column -1 puts the scan start before column 0 of the line, so that its first
// cell is a candidate too.
void ctrlHomeCommand(EditorState& state) {
  state.cursorLine = 1;
  state.cursorColumn = -1;
  state.currentLineHead = state.firstLineHead;
  state.currentChunk = state.firstLineHead;
  cursorDown(state, 0);
  followCursorVertically(state, true);
  followCursorHorizontally(state);
}

void ctrlPageUpCommand(EditorState& state) {
  state.cursorLine = state.topLine;
  state.cursorColumn = -1;
  state.currentLineHead = state.topLineHead;
  state.currentChunk = state.topLineHead;
  cursorDown(state, 0);
  followCursorVertically(state, true);
  followCursorHorizontally(state);
}

void ctrlEndCommand(EditorState& state) {
  // The last line's head: a walk of the whole form the first time, then kept up
  // to date by the edits that add and remove lines.
  LineChunk* head = state.lastLineHead;
  if (head == nullptr) {
    head = state.topLineHead;
    while (nextLineOf(head) != nullptr) head = nextLineOf(head);
    state.lastLineHead = head;
  }
  state.cursorLine = state.lineCount;
  state.currentLineHead = head;
  cursorUp(state, state.lineCount + 1);
  followCursorVertically(state, true);
  followCursorHorizontally(state);
}

void ctrlPageDownCommand(EditorState& state) {
  LineChunk* head = state.topLineHead;
  std::int32_t line = state.topLine;
  while (line < state.topLine + 22 && line < state.lineCount) {
    head = nextLineOf(head);
    ++line;
  }
  state.cursorLine = line;
  state.currentLineHead = head;
  cursorUp(state, state.lineCount + 1);
  followCursorVertically(state, true);
  followCursorHorizontally(state);
}

// A header under the cursor (or a header end position) counts as already passed.
void tabCommand(EditorState& state) {
  locateCursor(state);
  nextField(state, hasHeaderBit(cursorPosition(state).attribute()));
}

void shiftTabCommand(EditorState& state) {
  locateCursor(state);
  previousField(state);
}

// After End only header positions remain on the line, so the cursor lands on the
// first field of the next line that has one.
void fillModeEnter(EditorState& state) {
  locateCursor(state);
  cursorEnd(state);
  locateCursor(state);
  nextField(state, false);
}

}  // namespace kelmet
