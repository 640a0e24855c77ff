// Rendering of the text window and the info line. (Not yet written.)
#include "kelmet/document/editor_state.h"
#include "kelmet/shell/screen.h"

namespace kelmet {

void renderWindow(EditorState&) {}
void updateInfoLine(EditorState& state) {
  state.prevCursorLine = state.cursorLine;
  state.prevCursorColumn = state.cursorColumn;
}

}  // namespace kelmet
