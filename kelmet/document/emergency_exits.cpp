// The reports of the two emergency ends, passed to the handlers the shell
// installed; without them (a state no editor runs on) the program ends at once.
#include "kelmet/document/emergency_exits.h"

#include "kelmet/document/editor_state.h"
#include "kelmet/platform/console.h"

namespace kelmet {

void outOfMemory(EditorState& state) {
  SessionState& session = state.session;
  if (session.emergencyExits.outOfMemory != nullptr) session.emergencyExits.outOfMemory(state);
  session.console->writeError(texts::kAbnormalEnd);
  endProgramThrough(*session.console, 3);
}

void hangUp(EditorState& state, int signal) {
  SessionState& session = state.session;
  if (session.emergencyExits.hangUp != nullptr) session.emergencyExits.hangUp(state, signal);
  endProgramThrough(*session.console, 128 + signal);
}

}  // namespace kelmet
