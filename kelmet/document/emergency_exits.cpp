// The reports of the two emergency ends, passed to the handlers the shell
// installed; without them (a state no editor runs on) the program ends at once.
#include "kelmet/document/emergency_exits.h"

#include "kelmet/document/editor_state.h"
#include "kelmet/platform/console.h"

namespace kelmet {

void outOfMemory(EditorState& state) {
  if (state.emergencyExits.outOfMemory != nullptr) state.emergencyExits.outOfMemory(state);
  state.console->writeError(texts::kAbnormalEnd);
  endProgramThrough(*state.console, 3);
}

void hangUp(EditorState& state, int signal) {
  if (state.emergencyExits.hangUp != nullptr) state.emergencyExits.hangUp(state, signal);
  endProgramThrough(*state.console, 128 + signal);
}

}  // namespace kelmet
