// The console of the command-line tasks, which never show a screen: frames and
// tones go nowhere, a key wait finds the console gone at once, errors go to the
// standard error stream and the end is a plain exit. Only the out-of-memory path
// ever uses it (to say so and end with its status).
#pragma once

#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "kelmet/platform/console.h"
#include "kelmet/platform/write_all.h"

namespace kelmet {

class BatchConsole : public Console {
 public:
  void showFrame(const Frame&) override {}
  void setCursorShape(int, int) override {}
  ConsoleEvent readEvent() override { return hangUpEvent(SIGHUP); }
  void tone(int, int) override {}
  // Nothing else is left to report a failed write to.
  void writeError(std::string_view text) override { (void)writeAll(STDERR_FILENO, text); }
  [[noreturn]] void endProgram(int status) override { std::exit(status); }
};

}  // namespace kelmet
