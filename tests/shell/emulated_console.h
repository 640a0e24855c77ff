// The terminal backend on an in-process emulated terminal, ending a run as the
// scripted console does: F12, which the editor ignores, ends each batch of input
// (the run then stops as when a script is over), and the end of the program is
// thrown so that the test reads its status.
#pragma once

#include <string>

#include "kelmet/platform/terminal_console.h"
#include "tests/support/scripted_console.h"

namespace kelmet::testing {

inline const std::string kEndOfBatch = "\x1b[24~";

class EmulatedConsole : public TerminalConsole {
 public:
  using TerminalConsole::TerminalConsole;
  ConsoleEvent readEvent() override {
    const ConsoleEvent event = TerminalConsole::readEvent();
    if (event.kind == EventKind::key && event.character == 0 && event.scanCode == 0x86) throw ScriptExhausted{};
    return event;
  }
  [[noreturn]] void endProgram(int status) override { throw ProgramEnded{status}; }
};

}  // namespace kelmet::testing
