// The terminal backend: raw mode, frames written in one write each, the key wait
// with the Esc delay, resizes and hangups, and giving the terminal back.
#include "kelmet/platform/terminal_console.h"

#include <linux/tiocl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "kelmet/platform/mouse_reporting.h"
#include "kelmet/platform/terminal_signals.h"
#include "kelmet/platform/write_all.h"

namespace kelmet {

namespace {

// The Linux console's shift state through TIOCLINUX, as modifier bits; -1 when
// the descriptor is no Linux virtual console.
int linuxShiftState(int fd) {
  char request = TIOCL_GETSHIFTSTATE;
  if (ioctl(fd, TIOCLINUX, &request) != 0) return -1;
  const auto state = static_cast<unsigned char>(request);
  // Bits: 0 Shift, 1 AltGr, 2 Ctrl, 3 Alt, 4 left Shift, 5 right Shift, 6-7 Ctrl.
  int modifiers = 0;
  if (state & 0x31) modifiers |= modifier::kShift;
  if (state & 0xC4) modifiers |= modifier::kCtrl;
  if (state & 0x08) modifiers |= modifier::kAlt;
  return modifiers;
}

// The console in use, so that a plain exit() anywhere still gives the terminal back.
TerminalConsole* gConsoleInUse = nullptr;
bool gExitHookRegistered = false;

void restoreAtExit() {
  if (gConsoleInUse != nullptr) gConsoleInUse->restore();
}

bool decideLinuxConsole(int inFd, int outFd, const TerminalOptions& options) {
  if (options.linuxConsole >= 0) return options.linuxConsole != 0;
  return isLinuxVirtualConsole(outFd) || isLinuxVirtualConsole(inFd);
}

// How long the way out waits at most for answers still due.
constexpr std::int64_t kDueAnswerWait = 200;

std::int64_t monotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Writes the whole text to standard error; gives up when the descriptor fails
// (there is nowhere else to report to).
void writeToStandardError(std::string_view text) { (void)kelmet::writeAll(STDERR_FILENO, text); }

}  // namespace

int escDelayFromEnvironment() {
  const char* text = std::getenv("ESCDELAY");
  if (text == nullptr || *text == '\0') return KeyDecoder::kDefaultEscWait;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || value < 0 || value > 60000) return KeyDecoder::kDefaultEscWait;
  return static_cast<int>(value);
}

ConsoleEvent consoleEventOf(const KeyEvent& event) {
  ConsoleEvent out;
  switch (event.kind) {
    case InputKind::key:
      out.kind = EventKind::key;
      out.character = event.character;
      if (event.character == 0) out.scanCode = event.scanCode;
      // Bit 0 or 1 of the PC's shift state: a Shift key is down.
      out.shift = event.character != 0 && (event.shiftState & 0x03) != 0;
      out.pasted = event.pasted;
      break;
    case InputKind::pasteEnd:
      out.kind = EventKind::pasteEnd;
      out.pasteLacked = event.pasteLacked;
      break;
    case InputKind::missingCharacter:
      out.kind = EventKind::missingCharacter;
      out.pasted = event.pasted;
      break;
    case InputKind::mouse:
      out.kind = EventKind::mouse;
      out.mouse = event.mouse;
      break;
  }
  return out;
}

TerminalConsole::TerminalConsole(int inFd, int outFd, TerminalOptions options)
    : inFd_(inFd),
      outFd_(outFd),
      options_(options),
      linuxConsole_(decideLinuxConsole(inFd, outFd, options)),
      screen_(linuxConsole_),
      decoder_(options.escDelay >= 0 ? options.escDelay : escDelayFromEnvironment()) {}

TerminalConsole::~TerminalConsole() { restore(); }

std::string TerminalConsole::restoreSequence() const {
  // Bracketed paste off first, so that a paste after the end reaches the shell plain.
  std::string s = "\x1b[?2004l\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[?2026l\x1b[0m";
  // The kitty keyboard protocol's flags live on the alternate screen's own
  // stack: popped before it is left.
  if (answers_.kittyKeyboard) s += "\x1b[<u";
  s += "\x1b[?1l\x1b>";  // normal cursor keys and keypad
  if (linuxConsole_)
    s += "\x1b[?0c\x1b[10]\x1b[11]";  // default cursor, bell pitch and length
  else
    s += cursorStyleSequence(answers_);  // the user's cursor style
  // Clearing first leaves a clean screen on a terminal without an alternate one.
  s += "\x1b[?7h\x1b[?25h\x1b[H\x1b[2J\x1b[?1049l";
  return s;
}

void TerminalConsole::begin() {
  if (begun_) return;
  termios modes{};
  if (isatty(inFd_) && tcgetattr(inFd_, &modes) == 0) {
    savedModes_ = modes;
    // Raw input: no echo, no line editing, no signal or flow-control keys (Ctrl+C
    // is the editor's break key, Ctrl+S, Ctrl+Q, Ctrl+Z, Ctrl+V and Ctrl+\ are
    // characters), no CR/NL translation, 8-bit bytes; no output processing.
    modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                             ICRNL | IXON | IXOFF | IXANY);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    modes.c_cflag |= CS8;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    tcsetattr(inFd_, TCSANOW, &modes);
  }
  consoleShiftState_ = linuxShiftState(inFd_) >= 0;
  if (options_.handleSignals)
    terminal_signals::install(inFd_, outFd_, savedModes_ ? &*savedModes_ : nullptr, restoreSequence());
  begun_ = true;
  gConsoleInUse = this;
  if (!gExitHookRegistered) gExitHookRegistered = std::atexit(restoreAtExit) == 0;
  // The alternate screen, no automatic wrap (a glyph drawn wide at the last
  // column must not scroll the screen), a visible cursor, bracketed paste (a
  // pasted text comes marked, so that none of it is taken for keys), mouse
  // reports of presses, releases, drags and the wheel in the SGR encoding
  // (not under GNU screen, see mouse_reporting.h); the cursor keys in
  // application mode and the keypad in numeric mode. The keypad stays numeric
  // on purpose: in application mode st and urxvt send the keypad's keys with
  // NumLock off, and PuTTY, Tera Term and the Linux console all of them, as
  // codes that cannot be told from its digits (measured), so that either typing
  // numbers or moving with the keypad would be lost.
  const bool mouse = options_.mouse >= 0 ? options_.mouse == 1 : mouseReportingFromEnvironment();
  writeAll(std::string("\x1b[?1049h\x1b[?7l\x1b[?25h\x1b[?2004h") +
           (mouse ? "\x1b[?1000h\x1b[?1002h\x1b[?1006h" : "") + "\x1b[?1h\x1b>");
  askTerminal();
  followSize();
}

// Asks the terminal what it speaks, on the alternate screen already (so that a
// terminal that shows a question it does not know shows it there). The answers
// are picked out of the input when they come (takeInput); nothing waits.
void TerminalConsole::askTerminal() {
  if (options_.answerWatch <= 0 || linuxConsole_ || !isatty(inFd_) || !isatty(outFd_)) return;
  writeAll(kTerminalQuestions);
  watchingAnswers_ = true;
  answerWatchEnd_ = monotonicMilliseconds() + options_.answerWatch;
}

void TerminalConsole::takeInput(std::string_view bytes) {
  if (!watchingAnswers_) {
    decoder_.feed(bytes, consoleModifiers());
    return;
  }
  answerReader_.feed(bytes);
  // After the last answer, or once the watch is over, everything is input.
  if (answerReader_.complete() || monotonicMilliseconds() >= answerWatchEnd_) {
    answerReader_.finish();
    watchingAnswers_ = false;
  }
  // What was typed before the answers was sent as the terminal sent keys then:
  // decoded before the protocol is turned on.
  const std::string typed = answerReader_.takeTyped();
  if (!typed.empty()) decoder_.feed(typed, consoleModifiers());
  adoptAnswers();
}

// A terminal that answers at all answers at once, but one far away may still be
// on its way when a quick user leaves: the answers then wait a moment, so that
// they do not reach the shell as typed text.
void TerminalConsole::awaitDueAnswers() {
  if (!watchingAnswers_) return;
  watchingAnswers_ = false;
  const std::int64_t end = std::min(answerWatchEnd_, monotonicMilliseconds() + kDueAnswerWait);
  while (!answerReader_.complete()) {
    const std::int64_t left = end - monotonicMilliseconds();
    if (left <= 0) return;
    pollfd p{inFd_, POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    char buffer[512];
    const ssize_t n = ::read(inFd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    answerReader_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
}

void TerminalConsole::adoptAnswers() {
  const TerminalAnswers& heard = answerReader_.answers();
  const bool kittyNow = heard.kittyKeyboard && !answers_.kittyKeyboard;
  const bool changed = kittyNow || heard.cursorStyle != answers_.cursorStyle;
  answers_ = heard;
  if (kittyNow) {
    writeAll("\x1b[>1u");  // "disambiguate escape codes"
    decoder_.setKittyKeyboard(true);
  }
  if (changed && options_.handleSignals) terminal_signals::replaceRestoreBytes(restoreSequence());
}

void TerminalConsole::restore() {
  if (!begun_) return;
  begun_ = false;
  if (gConsoleInUse == this) gConsoleInUse = nullptr;
  awaitDueAnswers();
  writeAll(restoreSequence());
  if (savedModes_) tcsetattr(inFd_, TCSANOW, &*savedModes_);
  if (options_.handleSignals) terminal_signals::uninstall();
  if (!errors_.empty()) {
    std::string text;
    text.swap(errors_);
    writeToStandardError(text);
  }
}

void TerminalConsole::followSize() {
  int columns = kScreenColumns;
  int rows = kScreenRows;
  if (options_.columns > 0 && options_.rows > 0) {
    columns = options_.columns;
    rows = options_.rows;
  } else {
    winsize size{};
    if ((ioctl(outFd_, TIOCGWINSZ, &size) == 0 || ioctl(inFd_, TIOCGWINSZ, &size) == 0) &&
        size.ws_col > 0 && size.ws_row > 0) {
      columns = size.ws_col;
      rows = size.ws_row;
    }
  }
  screen_.resize(columns, rows);
}

void TerminalConsole::showFrame(const Frame& frame) { screen_.show(frame); }

void TerminalConsole::setCursorShape(int firstLine, int lastLine) {
  screen_.setCursorShape(firstLine, lastLine);
}

// The terminal that went away takes nothing more: there is nothing to show it on.
void TerminalConsole::writeAll(std::string_view bytes) const { (void)kelmet::writeAll(outFd_, bytes); }

// One frame, and whatever must go with it (the bell), in one write.
void TerminalConsole::flush(std::string_view extra) {
  std::string out;
  screen_.composeFrame(out);
  out += extra;
  if (!out.empty()) writeAll(out);
}

int TerminalConsole::consoleModifiers() const {
  if (!consoleShiftState_) return 0;
  const int modifiers = linuxShiftState(inFd_);
  return modifiers < 0 ? 0 : modifiers;
}

// The bytes held back as a possible answer count as typed once no more came
// within the Esc wait (a lone Esc is the Esc key), or the input ended; the
// decoder then takes what it holds for itself.
void TerminalConsole::endPendingInput() {
  if (answerReader_.holding()) {
    answerReader_.finish();
    const std::string typed = answerReader_.takeTyped();
    decoder_.feed(typed, consoleModifiers());
  }
  decoder_.timeout();
}

void TerminalConsole::waitForInput() {
  pollfd fds[2] = {{inFd_, POLLIN, 0}, {terminal_signals::wakeFd(), POLLIN, 0}};
  const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
  int wait = decoder_.waitMilliseconds();
  if (answerReader_.holding() && (wait < 0 || wait > decoder_.escWait())) wait = decoder_.escWait();
  const int r = poll(fds, count, wait);
  if (r < 0) {
    // EINTR: a signal; the caller looks at what it recorded. Anything else
    // means the terminal cannot be waited on any more.
    if (errno != EINTR) hangup_ = SIGHUP;
    return;
  }
  if (r == 0) {
    endPendingInput();
    return;
  }
  if (count == 2 && (fds[1].revents & POLLIN)) terminal_signals::drainWake();
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
    char buffer[4096];
    const ssize_t n = ::read(inFd_, buffer, sizeof buffer);
    if (n > 0) {
      takeInput(std::string_view(buffer, static_cast<std::size_t>(n)));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      // The end of the input: the terminal is gone. What came before it still
      // counts (an unfinished paste ends here).
      endPendingInput();
      hangup_ = SIGHUP;
    }
  }
}

void TerminalConsole::showProgress(bool allowBreak) {
  flush();
  if (!allowBreak) return;
  pollfd fd{inFd_, POLLIN, 0};
  if (poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN)) {
    char buffer[256];
    const ssize_t n = ::read(inFd_, buffer, sizeof buffer);
    if (n > 0) takeInput(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  if (decoder_.holdsBreak()) breakProgram();
}

ConsoleEvent TerminalConsole::readEvent() {
  flush();
  for (;;) {
    if (const int signal = terminal_signals::hangupSignal()) return hangUpEvent(signal);
    if (hangup_ != 0 && (broken_ || (held_.empty() && !decoder_.hasEvent()))) return hangUpEvent(hangup_);
    if (terminal_signals::takeResize()) {
      followSize();
      flush();
      ConsoleEvent resized;
      resized.kind = EventKind::resize;
      return resized;
    }
    // What came while the terminal was too small, once it is large enough again;
    // also when the input has ended, so that nothing typed is lost to the dump.
    if (!held_.empty() && (screen_.fits() || hangup_ != 0)) {
      const ConsoleEvent event = held_.front();
      held_.pop_front();
      return event;
    }
    while (decoder_.hasEvent()) {
      const KeyEvent event = decoder_.takeEvent();
      if (event.breakKey) {
        // Ctrl+C: the editor ends at once, through the same path as a hangup
        // (a modified form is dumped first); it stays recorded like one.
        broken_ = true;
        hangup_ = SIGINT;
        return hangUpEvent(SIGINT);
      }
      if (screen_.fits() && held_.empty()) return consoleEventOf(event);
      // Input while the terminal is too small would edit a form the user cannot
      // see: it waits (a large paste whole) until the terminal is large enough
      // again. Ctrl+C still ends the program at once.
      if (event.kind != InputKind::mouse) held_.push_back(consoleEventOf(event));
    }
    waitForInput();
  }
}

void TerminalConsole::tone(int frequency, int milliseconds) {
  std::string bell;
  if (linuxConsole_ && (frequency != toneFrequency_ || milliseconds != toneLength_)) {
    bell += "\x1b[10;" + std::to_string(frequency) + "]\x1b[11;" + std::to_string(milliseconds) + "]";
    toneFrequency_ = frequency;
    toneLength_ = milliseconds;
  }
  bell += '\a';
  // The terminal sounds the bell on its own; waiting here would only stall the editor.
  flush(bell);
}

void TerminalConsole::writeError(std::string_view text) {
  if (begun_) {
    errors_.append(text);
    return;
  }
  writeToStandardError(text);
}

void TerminalConsole::endProgram(int status) {
  flush();
  // The end of a Ctrl+C, or of a SIGINT sent from outside.
  if (status == 128 + SIGINT && (broken_ || terminal_signals::hangupSignal() == SIGINT)) breakProgram();
  restore();
  std::exit(status);
}

void TerminalConsole::breakProgram() {
  restore();
  ::signal(SIGINT, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGINT);
  std::_Exit(128 + SIGINT);
}

}  // namespace kelmet
