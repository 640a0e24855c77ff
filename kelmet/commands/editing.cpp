// The editing key commands. (Not yet written.)
#include "kelmet/commands/editing.h"

#include "kelmet/document/editor_state.h"

namespace kelmet {

void backspaceCommand(EditorState&) {}
void deleteCommand(EditorState&) {}
void enterCommand(EditorState&) {}
void deleteLineCommand(EditorState&) {}

}  // namespace kelmet
