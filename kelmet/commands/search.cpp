// Search and replace. (Not yet written.)
#include "kelmet/commands/search.h"

#include "kelmet/document/editor_state.h"

namespace kelmet {

void searchCommand(EditorState&) {}
bool searchForward(EditorState&) { return false; }

}  // namespace kelmet
