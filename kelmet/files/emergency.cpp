// The out-of-memory path. (Not yet written.)
#include "kelmet/files/emergency.h"

#include "kelmet/document/editor_state.h"
#include "kelmet/platform/console.h"

namespace kelmet {

void outOfMemory(EditorState& state) { state.console->endProgram(3); }
void hangUp(EditorState& state, int signal) { state.console->endProgram(128 + signal); }

}  // namespace kelmet
