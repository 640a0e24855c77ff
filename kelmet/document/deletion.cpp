// Deletion, line split and join. (Not yet written.)
#include "kelmet/document/deletion.h"

#include "kelmet/document/editor_state.h"

namespace kelmet {

void deleteUnderCursor(EditorState&) {}
void deleteOrJoin(EditorState& state, bool) { state.selEnd = state.selStart; }
void splitLine(EditorState&) {}

}  // namespace kelmet
