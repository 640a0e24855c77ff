// kelmet's entry point: the terminal as the console, one editor state, and the
// editor run on the first argument (further arguments are ignored).
#include <optional>
#include <string>

#include "kelmet/document/editor_state.h"
#include "kelmet/platform/terminal_console.h"
#include "kelmet/shell/editor.h"

int main(int argc, char** argv) {
  kelmet::TerminalConsole console;
  console.begin();
  kelmet::EditorState state;
  state.console = &console;
  std::optional<std::string> fileName;
  if (argc > 1) fileName = argv[1];
  kelmet::runKelmet(state, fileName);
}
