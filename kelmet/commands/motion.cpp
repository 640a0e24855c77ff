// Cursor motion commands. (Not yet written.)
#include "kelmet/commands/motion.h"

#include "kelmet/document/editor_state.h"

namespace kelmet {

void cursorLeft(EditorState&) {}
void cursorRight(EditorState&) {}
void cursorHome(EditorState&) {}
void cursorEnd(EditorState&) {}
void cursorDown(EditorState&, std::int32_t) {}
void cursorUp(EditorState&, std::int32_t) {}
void nextField(EditorState&, bool) {}
void previousField(EditorState&) {}
void leftCommand(EditorState&) {}
void rightCommand(EditorState&) {}
void homeCommand(EditorState&) {}
void endCommand(EditorState&) {}
void upCommand(EditorState&) {}
void downCommand(EditorState&) {}
void pageUpCommand(EditorState&) {}
void pageDownCommand(EditorState&) {}
void ctrlHomeCommand(EditorState&) {}
void ctrlEndCommand(EditorState&) {}
void ctrlPageUpCommand(EditorState&) {}
void ctrlPageDownCommand(EditorState&) {}
void tabCommand(EditorState&) {}
void shiftTabCommand(EditorState&) {}
void fillModeEnter(EditorState&) {}

}  // namespace kelmet
