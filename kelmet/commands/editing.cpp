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
  CursorChange change(state, deletionReach(state, 1));
  change.done(deleteUnderCursor(state));
}

// Where the cursor cannot move left (column 0, or no open cell to the left in fill
// mode, which beeps) the character under the cursor goes; past the line's end the
// key only moves left, since nothing stands under the cursor there.
void backspaceCommand(EditorState& state) {
  locateCursor(state);
  cursorLeft(state);
  locateCursor(state);
  CursorChange change(state, deletionReach(state, 1));
  change.done(deleteUnderCursor(state));
  followCursorHorizontally(state);
}

void enterCommand(EditorState& state) {
  if (!state.document.layoutMode) {
    fillModeEnter(state);
    return;
  }
  locateCursor(state);
  if (!roomFor(state.document, paddingToCursor(state.document), 1, state.document.cursorColumn)) {
    motion::refuse(state);
    return;
  }
  CursorChange change(state, EditReach{splitReachBack(state), 0, Moved::none});
  noteEdit(state);
  splitLine(state);
  change.done(LinePosition::endIn(state.document.currentChunk, state.document.cursorColumn));
  state.document.cursorColumn = 0;
  state.view.leftColumn = 0;
  state.document.cursorLine += 1;
  state.document.currentLineHead = nextLineOf(state.document.currentLineHead);
  followCursorVertically(state, true);
}

// The line's cells go one by one; then the call at the emptied line's end joins
// the next line onto it (lowering charCount by 2), which removes the line. On the
// last line nothing follows: the line stays, empty.
void deleteLineCommand(EditorState& state) {
  if (!state.document.layoutMode) return;
  state.document.cursorColumn = 0;
  locateCursor(state);
  // The line's cells and its line end; what follows only moves up.
  CursorChange change(state, EditReach{0, std::int64_t{LinePosition::start(state.document.currentLineHead).lineLength()} + 1});
  std::int32_t before = 0;
  do {
    before = state.document.charCount;
    deleteOrJoin(state, false);
  } while (state.document.charCount == before - 1);
  followCursorHorizontally(state);
  noteEdit(state);
}

}  // namespace kelmet
