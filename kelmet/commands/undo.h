// The undo and redo keys: take back the newest step of the history, or do the
// step taken back last once more.
#pragma once

namespace kelmet {

struct EditorState;

// Beep when there is nothing to undo (redo); otherwise the form, the cursor and
// the window are as before (after) the step and the selection is empty.
void undoCommand(EditorState& state);
void redoCommand(EditorState& state);

}  // namespace kelmet
