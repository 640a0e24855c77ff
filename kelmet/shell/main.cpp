// kelmet's entry point: the options first (the tasks they ask for never touch the
// terminal), then the terminal as the console, one editor state, and the editor
// run on the form named (the parser refuses a second name).
#include <optional>
#include <string>
#include <vector>

#include "kelmet/document/editor_state.h"
#include "kelmet/platform/terminal_console.h"
#include "kelmet/tasks/command_line.h"
#include "kelmet/shell/editor.h"

int main(int argc, char** argv) {
  const kelmet::CommandLine line = kelmet::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (line.task != kelmet::Task::edit) return kelmet::runCommandLineTask(line);

  kelmet::TerminalConsole console;
  console.begin();
  kelmet::EditorState state;
  state.console = &console;
  std::optional<std::string> fileName;
  if (!line.operands.empty()) fileName = line.operands.front();
  kelmet::runKelmet(state, fileName);
}
