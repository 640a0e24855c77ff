// The undo and redo keys on top of the history's replay: the beep when there is
// nothing left to take back or to do again. The modified marker is drawn from
// the state, which the replay sets from the saved point.
#include "kelmet/commands/undo.h"

#include "kelmet/document/editor_state.h"
#include "kelmet/document/history.h"
#include "kelmet/io/keyboard.h"

namespace kelmet {

void undoCommand(EditorState& state) {
  if (!undoStep(state)) beep(state);
}

void redoCommand(EditorState& state) {
  if (!redoStep(state)) beep(state);
}

}  // namespace kelmet
