// The platform interface: everything the editor asks of the machine it runs on.
// The terminal backend implements it for a POSIX terminal; the scripted console of
// the tests implements it with an event script and an in-memory screen.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kelmet/platform/input_event.h"
#include "kelmet/platform/screen_image.h"

namespace kelmet {

// One input event as the console hands it to the editor.
//   key: a key press, or one character of a pasted text (pasted). A character
//     key has its character (1-255) and says whether Shift was down; an extended
//     key has character 0 and its scan code (Shift is not told for those).
//   missingCharacter: a typed character that code page 866 lacks.
//   mouse: a mouse report.
//   pasteEnd: a pasted text is over (pasteLacked: characters were left out).
//   resize: the terminal changed its size (the console has already shown the
//     last frame again, or the "too small" message).
//   hangUp: instead of a key, the console went away (SIGHUP, SIGTERM) or the user
//     broke off (SIGINT: Ctrl+C or a kill -INT); the editor dumps a modified form
//     and ends.
enum class EventKind : std::uint8_t { key, missingCharacter, mouse, pasteEnd, resize, hangUp };

struct ConsoleEvent {
  EventKind kind = EventKind::key;
  std::uint8_t character = 0;
  std::uint8_t scanCode = 0;
  bool shift = false;
  bool pasted = false;
  bool pasteLacked = false;
  int signal = 0;  // hangUp
  MouseReport mouse{};
  friend bool operator==(const ConsoleEvent&, const ConsoleEvent&) = default;
};

inline constexpr int kHiddenCursorLine = 0x20;
// The events of a character key, an extended key and a hang-up.
inline ConsoleEvent characterEvent(std::uint8_t character, bool shift = false) {
  ConsoleEvent event;
  event.character = character;
  event.shift = shift;
  return event;
}
inline ConsoleEvent extendedKeyEvent(std::uint8_t scanCode) {
  ConsoleEvent event;
  event.scanCode = scanCode;
  return event;
}
inline ConsoleEvent hangUpEvent(int signal) {
  ConsoleEvent event;
  event.kind = EventKind::hangUp;
  event.signal = signal;
  return event;
}

class Console {
 public:
  virtual ~Console() = default;

  // Takes the frame the screen is to show next (sent at the next key wait or
  // progress report, or with a tone).
  virtual void showFrame(const Frame& frame) = 0;
  // The rows the editor's screen has now (kMinScreenRows to kMaxScreenRows); a
  // resize event says when it may have changed.
  virtual int screenRows() const { return kScreenRows; }
  // Cursor shape by first and last scan line of the 8-line cell (6-7 underline,
  // 0-7 block). A first line with bit 5 set (kHiddenCursorLine), as the PC's
  // video BIOS takes it, hides the cursor until the next shape.
  virtual void setCursorShape(int firstLine, int lastLine) = 0;
  // Shows the frame taken last, then blocks for one input event.
  virtual ConsoleEvent readEvent() = 0;
  // During long work without key reads (loading a large form, saving one): sends
  // the frame taken last, and ends the program at once, as Ctrl+C does while
  // waiting for a key, when Ctrl+C was typed meanwhile. Other keys stay for the
  // next reads.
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
