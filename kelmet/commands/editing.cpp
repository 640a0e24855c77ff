// The editing key commands: Del and Backspace take a character out, Enter splits
// the line in layout mode (and is a motion in fill mode), Ctrl-Y deletes a line.
#include "kelmet/commands/editing.h"

#include "kelmet/commands/motion.h"
#include "kelmet/commands/motion_scan.h"
#include "kelmet/document/counter_room.h"
#include "kelmet/document/cursor.h"
#include "kelmet/document/deletion.h"
#include "kelmet/document/line_break.h"
#include "kelmet/document/editor_state.h"
#include "kelmet/document/history.h"
#include "kelmet/document/line_walk.h"
#include "kelmet/io/screen.h"

namespace kelmet {

void deleteCommand(EditorState& state) {
  locateCursor(state);
  CursorChange change(state, deletionReach(state.document, 1));
  change.done(deleteUnderCursor(state));
}

// Where the cursor cannot move left (column 0, or no open cell to the left in fill
// mode, which beeps) the character under the cursor goes; past the line's end the
// key only moves left, since nothing stands under the cursor there.
void backspaceCommand(EditorState& state) {
  locateCursor(state);
  cursorLeft(state);
  locateCursor(state);
  CursorChange change(state, deletionReach(state.document, 1));
  change.done(deleteUnderCursor(state));
  followCursorHorizontally(state);
}

void enterCommand(EditorState& state) {
  DocumentState& document = state.document;
  if (!document.layoutMode) {
    fillModeEnter(state);
    return;
  }
  locateCursor(state);
  if (!roomFor(document, document.freeColumnsToCursor(), 1, document.cursorColumn.value())) {
    motion::refuse(state);
    return;
  }
  CursorChange change(state, EditReach{splitReachBack(document), 0, Moved::none});
  noteEdit(state);
  splitLine(state);
  change.done(LinePosition::endIn(document.currentChunk, document.cursorColumn));
  document.cursorColumn = 0;
  state.view.leftColumn = 0;
  document.cursorLine += 1;
  document.currentLineHead = nextLineOf(document.currentLineHead);
  followCursorVertically(state, true);
}

// The line's cells go one by one; then the call at the emptied line's end joins
// the next line onto it (lowering charCount by 2), which removes the line. On the
// last line nothing follows: the line stays, empty.
void deleteLineCommand(EditorState& state) {
  DocumentState& document = state.document;
  if (!document.layoutMode) return;
  document.cursorColumn = 0;
  locateCursor(state);
  // The line's cells and its line end; what follows only moves up.
  const TextColumn length = LinePosition::start(document.currentLineHead).lineLength();
  CursorChange change(state, EditReach{0, std::int64_t{length.value()} + 1});
  std::int32_t before = 0;
  do {
    before = document.charCount;
    deleteOrJoin(state, false);
  } while (document.charCount == before - 1);
  followCursorHorizontally(state);
  noteEdit(state);
}

}  // namespace kelmet
