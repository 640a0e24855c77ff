// The terminal backend: the editor's console on a POSIX terminal. It puts the
// terminal in raw mode on the alternate screen, draws the editor's screen image
// with the code page 866 glyphs in UTF-8, decodes the keys into the console's
// input events, and gives the terminal back on every way out (normal end, Ctrl+C,
// SIGTERM/SIGHUP after the editor's dump, crash signals).
#pragma once

#include <termios.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "kelmet/platform/console.h"
#include "kelmet/platform/key_decoder.h"
#include "kelmet/platform/terminal_queries.h"
#include "kelmet/platform/terminal_screen.h"

namespace kelmet {

struct TerminalOptions {
  // A fixed size (both above 0): the terminal is not asked. For descriptors that
  // are no terminal; a terminal's own size is read and followed otherwise.
  int columns = 0;
  int rows = 0;
  // The Linux console's own sequences for the cursor shape and the tone: -1
  // decides from the device (a Linux virtual console), whatever TERM says.
  int linuxConsole = -1;
  // Install the signal handlers (hangup, termination, resize, crashes).
  bool handleSignals = true;
  // The lone-Esc wait in milliseconds; -1 takes it from the environment's
  // ESCDELAY (as curses programs do), 25 when that is unset or no number.
  int escDelay = -1;
  // Mouse reporting: 1 on, 0 off, -1 decided from the environment (off under
  // GNU screen; see mouse_reporting.h).
  int mouse = -1;
  // How long after start-up the terminal's answers (the kitty keyboard
  // protocol, the cursor style) are looked for in the input; 0 asks nothing.
  // Nothing waits for them. A terminal is asked only when both descriptors are
  // one and it is no Linux console.
  int answerWatch = kDefaultAnswerWatch;
};

// The lone-Esc wait that ESCDELAY asks for, or the default.
int escDelayFromEnvironment();

// The console event of one decoded key event (Ctrl+C, which ends the program
// before it is handed out, comes as its character).
ConsoleEvent consoleEventOf(const KeyEvent& event);

class TerminalConsole : public Console {
 public:
  explicit TerminalConsole(int inFd = 0, int outFd = 1, TerminalOptions options = {});
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  // Raw mode, the alternate screen, the keys' modes, the signal handlers;
  // asks the terminal what it speaks (see terminal_queries.h) without waiting:
  // where the answer says it speaks the kitty keyboard protocol, the protocol
  // is turned on as soon as the answer arrives, and keys that came before it
  // are decoded as they were sent. One console is begun at a time (signals
  // and exit are process-wide).
  void begin();
  // Gives the terminal back (modes, keyboard protocol, cursor style and
  // visibility, the user's screen), then writes the error text buffered
  // meanwhile. Safe to call twice.
  void restore();

  void showFrame(const Frame& frame) override;
  int screenRows() const override { return screen_.screenRows(); }
  void setCursorShape(int firstLine, int lastLine) override;
  // Sends the pending frame, then waits for an event. Ctrl+C comes as a hangup
  // by SIGINT. While the terminal is too small for the screen, what is typed or
  // pasted waits until it is large enough again.
  ConsoleEvent readEvent() override;
  void showProgress(bool allowBreak) override;
  void tone(int frequency, int milliseconds) override;
  void writeError(std::string_view text) override;
  // After Ctrl+C (or a SIGINT from outside) the program dies of SIGINT, so that
  // its parent sees the break.
  [[noreturn]] void endProgram(int status) override;

  // The bytes that give the terminal back, as restore and the crash handler send them.
  std::string restoreSequence() const;

 private:
  void flush(std::string_view extra = {});
  void writeAll(std::string_view bytes) const;
  void followSize();
  void askTerminal();
  // Bytes from the terminal: its answers taken out and acted on while they are
  // looked for, everything else to the decoder.
  void takeInput(std::string_view bytes);
  // What the answers so far tell: the kitty keyboard protocol turned on, the
  // cursor style to give back.
  void adoptAnswers();
  // On the way out: the answers still due are read (and dropped) for a moment.
  void awaitDueAnswers();
  int consoleModifiers() const;
  // Waits for input or a signal and feeds what came to the decoder.
  void waitForInput();
  // No more input came in time, or none will: what is held back stands for itself.
  void endPendingInput();

  int inFd_;
  int outFd_;
  TerminalOptions options_;
  bool linuxConsole_ = false;
  TerminalAnswers answers_;  // what the terminal said to the start-up questions
  AnswerReader answerReader_;
  bool watchingAnswers_ = false;
  std::int64_t answerWatchEnd_ = 0;  // monotonic milliseconds
  bool consoleShiftState_ = false;  // the Linux console tells its shift state
  bool begun_ = false;
  std::optional<termios> savedModes_;
  TerminalScreen screen_;
  KeyDecoder decoder_;
  // Gives the terminal back and dies of SIGINT, as a program broken off does.
  [[noreturn]] void breakProgram();

  // Events that came while the terminal was too small, in their order (mouse
  // reports, which point at cells not shown, are dropped).
  std::deque<ConsoleEvent> held_;
  int hangup_ = 0;  // the input ended or failed: as a SIGHUP; Ctrl+C: SIGINT
  bool broken_ = false;  // Ctrl+C was pressed
  std::string errors_;
  int toneFrequency_ = 0;
  int toneLength_ = 0;
};

}  // namespace kelmet
