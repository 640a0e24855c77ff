// The console of the command-line tasks, which never show a screen: drawing and
// tones go nowhere, a key wait finds the console gone at once, errors go to the
// standard error stream and the end is a plain exit. Only the out-of-memory path
// ever uses it (to say so and end with its status).
#pragma once

#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "kelmet/platform/console.h"

namespace kelmet {

class BatchConsole : public Console {
 public:
  void copyRect(int, int, int, int, const ScreenCell*) override {}
  void placeCursor(int, int) override {}
  void setCursorShape(int, int) override {}
  ConsoleByte readByte() override { return ConsoleByte{0, 0, SIGHUP}; }
  void tone(int, int) override {}
  void writeError(std::string_view text) override {
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
  }
  [[noreturn]] void endProgram(int status) override { std::exit(status); }
};

}  // namespace kelmet
