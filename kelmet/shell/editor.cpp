// Start-up, main loop and exit prompt. (Not yet written.)
#include "kelmet/shell/editor.h"

#include <cstdlib>

#include "kelmet/document/editor_state.h"
#include "kelmet/platform/console.h"

namespace kelmet {

void runKelmet(EditorState& state, const std::optional<std::string>&) { state.console->endProgram(0); std::abort(); }
void mainLoop(EditorState& state) { state.console->endProgram(0); std::abort(); }
void drawFrame(EditorState&) {}
void exitCommand(EditorState& state) { state.console->endProgram(27); }
void saveCommand(EditorState&) {}

}  // namespace kelmet
