// The reports of the two emergency ends, passed to the handlers the shell
// installed; without them (a state no editor runs on) the program ends at once.
#include "kelmet/document/emergency_exits.h"

#include "kelmet/document/editor_state.h"
#include "kelmet/platform/console.h"

namespace kelmet {

void outOfMemory(EditorState& state) {
  if (state.session.emergencyExits.outOfMemory != nullptr) state.session.emergencyExits.outOfMemory(state);
  state.session.console->writeError(texts::kAbnormalEnd);
  endProgramThrough(*state.session.console, 3);
}

void hangUp(EditorState& state, int signal) {
  if (state.session.emergencyExits.hangUp != nullptr) state.session.emergencyExits.hangUp(state, signal);
  endProgramThrough(*state.session.console, 128 + signal);
}

}  // namespace kelmet
