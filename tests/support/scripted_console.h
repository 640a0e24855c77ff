// The scripted console: the editor's platform interface driven by an event
// script, with the screen of the last frame, the cursor, its shape, the tones and
// the error stream kept in memory for the tests to read back.
#pragma once

#include <array>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "kelmet/platform/console.h"
#include "kelmet/io/key_code.h"

namespace kelmet::testing {

// Thrown by endProgram: the program ended with this status.
struct ProgramEnded {
  int status;
};
// Thrown by readEvent when the script has no more events.
struct ScriptExhausted {};

class ScriptedConsole : public Console {
 public:
  // The screen's height the console reports (a test changes it and queues a
  // resize event), and the screen as the user sees it: rows of 80 cells.
  int rows = kScreenRows;
  ScreenImage display{};
  ScreenColumn cursorColumn = 1;
  ScreenRow cursorRow = 1;
  int shapeFirst = -1;  // -1: never set
  int shapeLast = -1;
  int tones = 0;
  std::string errors;
  int frames = 0;
  int rowsRedrawn = 0;  // of the last frame: how many rows from the top the editor composed anew

  std::deque<ConsoleEvent> input;

  // Queues one key: a character (0x100 added: with Shift), or an extended key
  // (scan code << 8).
  void press(KeyCode key);
  void press(std::initializer_list<KeyCode> keys);
  // Queues the bytes of a code page 866 text as typed characters, without Shift.
  void type(std::string_view text);
  // Queues a hangup (SIGHUP, SIGTERM) in place of the next key.
  void hangup(int signal);
  // Queues what a terminal's bytes give through the terminal backend's key
  // decoder (UTF-8 text, key sequences, bracketed pastes, mouse reports), as if
  // nothing more came after them in time.
  void terminal(std::string_view bytes);
  // A bracketed paste of UTF-8 text, as a terminal sends it.
  void paste(std::string_view utf8);

  // The characters of a screen row (1-based), code 0 as it stands.
  std::string rowText(int row) const;
  const ScreenCell& at(int column, int row) const {
    return display[(row - 1) * kScreenColumns + (column - 1)];
  }

  void showFrame(const Frame& frame) override;
  int screenRows() const override { return rows; }
  void setCursorShape(int firstLine, int lastLine) override;
  ConsoleEvent readEvent() override;
  void tone(int frequency, int milliseconds) override;
  void writeError(std::string_view text) override;
  [[noreturn]] void endProgram(int status) override;
};

}  // namespace kelmet::testing
