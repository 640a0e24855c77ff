// The editing key commands: Backspace, Del, Enter and Ctrl-Y.
#pragma once

namespace kelmet {

struct EditorState;

void backspaceCommand(EditorState& state);
void deleteCommand(EditorState& state);
// Layout mode: split the line; fill mode: the Enter motion.
void enterCommand(EditorState& state);
// Ctrl-Y: delete the cursor's line (layout mode only).
void deleteLineCommand(EditorState& state);

}  // namespace kelmet
