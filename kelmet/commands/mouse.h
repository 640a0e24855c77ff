// The mouse in the text window: a click moves the cursor to the cell, a drag
// selects as the Shift motions do, the wheel scrolls the window.
#pragma once

namespace kelmet {

struct EditorState;

// Acts on the mouse report in state.session.mouse (the key map's entry for mouse input).
void mouseCommand(EditorState& state);

}  // namespace kelmet
