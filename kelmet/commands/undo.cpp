// The undo and redo keys on top of the history's replay: the beep when there is
// nothing left to take back or to do again, and the fill-mode discipline for the
// cursor put back (a step done in layout mode may have left it on a label). The
// modified marker is drawn from the state, which the replay sets from the saved
// point.
#include "kelmet/commands/undo.h"

#include "kelmet/commands/motion.h"
#include "kelmet/document/cursor.h"
#include "kelmet/document/editor_state.h"
#include "kelmet/document/history.h"
#include "kelmet/document/line_walk.h"
#include "kelmet/io/keyboard.h"

namespace kelmet {

namespace {

// In fill mode the cursor never rests on a label: from one it goes on to the
// next field, as when layout mode is left (silently: undo beeps only when there
// is nothing to undo, so with no field ahead it stays).
void keepOffLabels(EditorState& state) {
  if (state.document.layoutMode) return;
  locateCursor(state);
  if (hasHeaderBit(cursorPosition(state.document).attribute())) nextFieldIfAny(state, true);
}

}  // namespace

void undoCommand(EditorState& state) {
  if (!undoStep(state)) {
    beep(state.session);
    return;
  }
  keepOffLabels(state);
}

void redoCommand(EditorState& state) {
  if (!redoStep(state)) {
    beep(state.session);
    return;
  }
  keepOffLabels(state);
}

}  // namespace kelmet
