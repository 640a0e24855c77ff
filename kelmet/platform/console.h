// The platform interface: everything the editor asks of the machine it runs on.
// The terminal backend implements it for a POSIX terminal; the scripted console of
// the tests implements it with a key script and an in-memory screen.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kelmet/platform/input_event.h"
#include "kelmet/platform/screen_image.h"

namespace kelmet {

// One console byte as DOS delivers it, with the keyboard shift state that came
// with it (bit 0 right Shift, bit 1 left Shift). An extended key is two bytes: 0,
// then its scan code. hangupSignal is non-zero when, instead of a key, the console
// went away (SIGHUP, SIGTERM) or the user broke off with Ctrl+C (SIGINT): the
// editor then dumps a modified form and ends.
//
// Besides keys a terminal delivers more (kind): pasted marks the bytes of a
// pasted text, which the editor types rather than acts on, and pasteEnd its end
// (pasteLacked: characters were left out); missingCharacter is a typed
// character that code page 866 lacks; mouse carries a mouse report.
struct ConsoleByte {
  std::uint8_t byte = 0;
  std::uint8_t shiftState = 0;
  int hangupSignal = 0;
  InputKind kind = InputKind::key;
  bool pasted = false;
  bool pasteLacked = false;
  MouseReport mouse{};
};

inline constexpr int kHiddenCursorLine = 0x20;

class Console {
 public:
  virtual ~Console() = default;

  // Copies the rectangle of screen columns left..right and rows top..bottom
  // (1-based, inclusive) from consecutive cells starting at source.
  virtual void copyRect(int left, int top, int right, int bottom, const ScreenCell* source) = 0;
  // Puts the hardware cursor at a 1-based screen position.
  virtual void placeCursor(int column, int row) = 0;
  // Cursor shape by first and last scan line of the 8-line cell (6-7 underline,
  // 0-7 block). A first line with bit 5 set (kHiddenCursorLine), as the PC's
  // video BIOS takes it, hides the cursor until the next shape.
  virtual void setCursorShape(int firstLine, int lastLine) = 0;
  // Blocks for one console byte, without echo.
  virtual ConsoleByte readByte() = 0;
  // During long work without key reads (loading a large form, saving one): sends
  // what was copied to the screen so far, and ends the program at once, as Ctrl+C
  // does while waiting for a key, when Ctrl+C was typed meanwhile. Other keys
  // stay for the next reads.
  virtual void showProgress(bool allowBreak) { (void)allowBreak; }
  // Sounds a tone and returns when it is over.
  virtual void tone(int frequency, int milliseconds) = 0;
  // Writes to the standard error stream (after the terminal has been given back
  // when the program is about to end).
  virtual void writeError(std::string_view text) = 0;
  // Ends the program with the status: gives the terminal back and exits. The
  // scripted console throws ProgramEnded instead, so tests read the status.
  [[noreturn]] virtual void endProgram(int status) = 0;
};

// Ends the program through the console. A console's endProgram never returns,
// but the compilers do not carry [[noreturn]] through a virtual call, so the
// paths that end here say it once, in this place.
[[noreturn]] inline void endProgramThrough(Console& console, int status) {
  console.endProgram(status);
  std::abort();
}

}  // namespace kelmet
