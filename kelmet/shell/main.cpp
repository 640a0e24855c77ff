// kelmet's entry point: SIGXFSZ ignored for the whole run, the options first
// (the tasks they ask for never touch the terminal), then the refusal when there is no terminal, the terminal as the
// console, one editor state, and the editor run on the form named (the parser
// refuses a second name).
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "kelmet/document/editor_state.h"
#include "kelmet/platform/terminal_console.h"
#include "kelmet/platform/terminal_queries.h"
#include "kelmet/platform/write_all.h"
#include "kelmet/tasks/command_line.h"
#include "kelmet/shell/editor.h"

int main(int argc, char** argv) {
  // A file-size limit (ulimit -f) makes a write fail with EFBIG, which every
  // writer reports, instead of killing the program half way through a file.
  std::signal(SIGXFSZ, SIG_IGN);
  const kelmet::CommandLine line = kelmet::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (line.task != kelmet::Task::edit) return kelmet::runCommandLineTask(line);
  // The editor needs a terminal on both sides; without one it says so before
  // anything is written (no escape sequences into a file or a pipe).
  if (const auto stream = kelmet::streamThatIsNoTerminal()) {
    kelmet::writeAll(2, "kelmet: " + std::string(*stream) + " is not a terminal\n");
    return 1;
  }

  kelmet::TerminalConsole console;
  console.begin();
  kelmet::EditorState state;
  state.session.console = &console;
  std::optional<std::string> fileName;
  if (!line.operands.empty()) fileName = line.operands.front();
  kelmet::runKelmet(state, fileName);
}
