// The key map and the typing rule. (Not yet written.)
#include "kelmet/shell/key_map.h"

#include "kelmet/document/editor_state.h"

namespace kelmet {

void dispatchKey(EditorState&, KeyCode) {}
void typeCharacter(EditorState&) {}

}  // namespace kelmet
