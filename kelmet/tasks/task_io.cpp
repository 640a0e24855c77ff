// The tasks' error lines, their end when memory runs out, standard input and
// save-failure reasons.
#include "kelmet/tasks/task_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "kelmet/document/editor_state.h"
#include "kelmet/files/open_form.h"
#include "kelmet/files/trusted_links.h"
#include "kelmet/platform/batch_console.h"
#include "kelmet/platform/write_all.h"

namespace kelmet {

// Gives the command-line tasks their shared endings: errors leave as one refusal line, and
// exhausted memory becomes an exception that a task turns into status 1. Reading the input says
// its own errors, while a save's failure is returned as text for the caller to say.
void sayError(const std::string& message) { writeAll(STDERR_FILENO, refusalLine(message)); }

int notEnoughMemory(const std::string& name) {
  sayError("not enough memory for " + name);
  return 1;
}

void useBatchConsole(EditorState& state, BatchConsole& console) {
  // Only the address is kept, so the console must outlive the state's use of it.
  state.session.console = &console;
  state.session.emergencyExits.outOfMemory = [](EditorState&) { throw std::bad_alloc(); };
}

bool readStandardInput(std::string& text, std::size_t largest) {
  char block[1 << 16];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      sayError(std::string("standard input: ") + std::strerror(errno));
      return false;
    }
    if (n == 0) return true;
    text.append(block, static_cast<std::size_t>(n));
    // True here means too much input, not its end: the caller must compare the size with the
    // bound, as readTable does.
    if (text.size() > largest) return true;
  }
}

std::string saveFailure(const EditorState& state, const std::string& out, const std::string& textName,
                        const std::string& attributeName) {
  for (const std::string& name : {textName, attributeName}) {
    std::string target;
    const LinkWalk walk = followTrustedLinks(name, target);
    if (walk != LinkWalk::reached) return name + ": cannot be written: " + linkWalkReason(walk);
  }
  // A save that left no error number is given as EIO, since strerror(0) would describe success.
  return out + ": cannot be written: " + std::strerror(state.session.saveError != 0 ? state.session.saveError : EIO);
}

}  // namespace kelmet
