// The motion key commands: each locates the cursor (or sets up its own scan
// start), runs one motion and lets the window follow the cursor; the shared
// shapes are motionKey and the Ctrl motions' two scans.
#include "kelmet/commands/motion.h"

#include "kelmet/commands/motion_scan.h"
#include "kelmet/document/cursor.h"
#include "kelmet/document/view_positions.h"

namespace kelmet {

namespace {

// Where a vertical motion leaves the cursor line when the window has to move.
enum class Scroll { none, lineAtBottom, lineAtTop };

// The shape of the motion keys: locate the cursor, make the move, let the window
// follow the cursor.
void motionKey(EditorState& state, void (*move)(EditorState&), Scroll scroll = Scroll::none) {
  locateCursor(state);
  move(state);
  if (scroll != Scroll::none) followCursorVertically(state, scroll == Scroll::lineAtBottom);
  followCursorHorizontally(state);
}

// The window follows a cursor that a motion has put on another line.
void followCursor(EditorState& state) {
  followCursorVertically(state, true);
  followCursorHorizontally(state);
}

}  // namespace

void leftCommand(EditorState& state) { motionKey(state, cursorLeft); }
void rightCommand(EditorState& state) { motionKey(state, cursorRight); }
void homeCommand(EditorState& state) { motionKey(state, cursorHome); }
void endCommand(EditorState& state) { motionKey(state, cursorEnd); }

void downCommand(EditorState& state) {
  motionKey(state, [](EditorState& s) { cursorDown(s, s.document.cursorLine); }, Scroll::lineAtBottom);
}
void upCommand(EditorState& state) {
  motionKey(state, [](EditorState& s) { cursorUp(s, s.document.cursorLine); }, Scroll::lineAtTop);
}
void pageDownCommand(EditorState& state) {
  motionKey(state, [](EditorState& s) { cursorDown(s, lastWindowLine(s.view)); }, Scroll::lineAtTop);
}
void pageUpCommand(EditorState& state) {
  motionKey(state, [](EditorState& s) { cursorUp(s, s.view.topLine); }, Scroll::lineAtBottom);
}

namespace {

// The Ctrl motions to the first line with a field from a line on: column -1 puts
// the scan start before column 0 of the line, so that its first cell is a
// candidate too.
void firstFieldFrom(EditorState& state, LineNumber line, LineChunk* head) {
  DocumentState& document = state.document;
  document.cursorLine = line;
  document.cursorColumn = -1;
  document.currentLineHead = head;
  document.currentChunk = head;
  cursorDown(state, 0);
  followCursor(state);
}

// ...and to the last line with a field up to a line.
void lastFieldUpTo(EditorState& state, LineNumber line, LineChunk* head) {
  DocumentState& document = state.document;
  document.cursorLine = line;
  document.currentLineHead = head;
  cursorUp(state, document.lineCount + 1);
  followCursor(state);
}

}  // namespace

void ctrlHomeCommand(EditorState& state) { firstFieldFrom(state, 1, state.document.firstLineHead); }
void ctrlPageUpCommand(EditorState& state) { firstFieldFrom(state, state.view.topLine, state.view.topLineHead); }

void ctrlEndCommand(EditorState& state) {
  DocumentState& document = state.document;
  // The last line's head: a walk of the whole form the first time, then kept up
  // to date by the edits that add and remove lines.
  if (document.lastLineHead == nullptr) {
    LineChunk* head = state.view.topLineHead;
    while (nextLineOf(head) != nullptr) head = nextLineOf(head);
    document.lastLineHead = head;
  }
  lastFieldUpTo(state, document.lineCount, document.lastLineHead);
}

void ctrlPageDownCommand(EditorState& state) {
  ViewState& view = state.view;
  LineChunk* head = view.topLineHead;
  LineNumber line = view.topLine;
  while (line < lastWindowLine(view) && line < state.document.lineCount) {
    head = nextLineOf(head);
    ++line;
  }
  lastFieldUpTo(state, line, head);
}

// A header under the cursor (or a header end position) counts as already passed.
void tabCommand(EditorState& state) {
  locateCursor(state);
  nextField(state, hasHeaderBit(cursorPosition(state.document).attribute()));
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
