// The terminal backend as a process sees it: raw mode on a pseudo-terminal and its
// restoration, keys through the whole path, the Esc delay, hangups and resizes
// through the signal handlers, Ctrl+C as the break key, and error text held back
// until the terminal is given back; bracketed paste and the user's Esc delay.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "kelmet/platform/cp866.h"
#include "kelmet/platform/mouse_reporting.h"
#include "kelmet/platform/terminal_console.h"
#include "tests/platform/vterm_emulator.h"

namespace kelmet {
namespace {

using testing::Emulator;

std::string readAvailable(int fd) {
  std::string out;
  char buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

// The next event that is no resize (a resize only says that the console has
// shown the frame again).
ConsoleEvent nextEvent(TerminalConsole& console) {
  for (;;) {
    const ConsoleEvent event = console.readEvent();
    if (event.kind != EventKind::resize) return event;
  }
}

std::uint8_t nextCharacter(TerminalConsole& console) { return nextEvent(console).character; }
int nextHangup(TerminalConsole& console) {
  const ConsoleEvent event = nextEvent(console);
  return event.kind == EventKind::hangUp ? event.signal : 0;
}

struct Pty {
  int master = -1;
  int slave = -1;
  explicit Pty(int columns = 80, int rows = 25) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  }
  ~Pty() {
    close(master);
    close(slave);
  }
  void type(std::string_view bytes) const {
    EXPECT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
};

TEST(TerminalConsole, RawModeOnATerminalAndItsModesGivenBack) {
  Pty pty;
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
  {
    TerminalConsole console(pty.slave, pty.slave, TerminalOptions{.linuxConsole = 0, .handleSignals = false});
    console.begin();
    termios raw{};
    ASSERT_EQ(tcgetattr(pty.slave, &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);

    // Keys through the whole path: Shift+Up, the two bytes of F2, the control
    // characters the terminal would otherwise keep for itself, a Cyrillic letter.
    pty.type("\x1b[1;2A\x1bOQ\x13\x11\x1a\x16\x1c\r\xd0\x96");
    const ConsoleEvent shiftUp = nextEvent(console);
    EXPECT_EQ(shiftUp.character, '8');
    EXPECT_TRUE(shiftUp.shift);
    const ConsoleEvent f2 = nextEvent(console);
    EXPECT_EQ(f2.character, 0);
    EXPECT_EQ(f2.scanCode, 0x3C);
    for (int c : {0x13, 0x11, 0x1A, 0x16, 0x1C, 0x0D, 0x86}) {
      const ConsoleEvent b = nextEvent(console);
      EXPECT_EQ(b.character, c);
      EXPECT_FALSE(b.shift);
    }
    readAvailable(pty.master);
  }  // the destructor gives the terminal back
  termios after{};
  ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  const std::string out = readAvailable(pty.master);
  EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos);
}

TEST(TerminalConsole, EscAloneArrivesAfterTheShortDelay) {
  Pty pty;
  TerminalConsole console(pty.slave, pty.slave, TerminalOptions{.linuxConsole = 0, .handleSignals = false});
  console.begin();
  pty.type("\x1b");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(nextCharacter(console), 27);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
  readAvailable(pty.master);
}

// Shrunk below 80x25, the terminal shows the message; grown again, it shows the
// whole frame at once (every cell painted again, without a new frame from the
// editor), and the keys typed meanwhile come then, in their order.
TEST(TerminalConsole, ResizingShowsTheMessageThenRepaintsEverythingAndKeepsTheKeys) {
  Pty pty(70, 20);
  int keys[2];
  ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
  TerminalConsole console(keys[0], pty.slave, TerminalOptions{.linuxConsole = 0, .handleSignals = true});
  console.begin();
  ScreenImage image{};
  for (int i = 0; i < kImageCells; ++i) image[i] = ScreenCell{static_cast<std::uint8_t>(0x80 + i % 32), 0x1F};
  console.showFrame(Frame{image, 1, 1, kScreenRows});
  // While too small, a key and a mouse report wait (the report is dropped); the
  // resize is seen while waiting.
  ASSERT_EQ(write(keys[1], "a\x1b[<0;5;5M", 10), 10);
  std::thread resizer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    ioctl(pty.master, TIOCSWINSZ, &size);
    kill(getpid(), SIGWINCH);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(write(keys[1], "b", 1), 1);
  });
  const ConsoleEvent resized = console.readEvent();
  EXPECT_EQ(resized.kind, EventKind::resize);
  EXPECT_EQ(nextCharacter(console), 'a');
  EXPECT_EQ(nextCharacter(console), 'b');
  resizer.join();
  const std::string shown = readAvailable(pty.master);
  EXPECT_NE(shown.find("Нужен терминал не меньше 80x16, а этот 70x20; Ctrl+C - выход"), std::string::npos);
  Emulator emulator(25, 80);
  emulator.feed(shown);
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column)
      ASSERT_EQ(emulator.glyph(column, row), cp866Glyph(image[(row - 1) * 80 + column - 1].character))
          << column << "," << row;
  console.restore();
  close(keys[0]);
  close(keys[1]);
}

// A terminal that changes size while large enough (here it grows) may have
// cleared or reflowed what it showed: the console paints the whole frame again
// at once, without a new frame from the editor.
TEST(TerminalConsole, AResizeThatStillFitsRepaintsEverything) {
  Pty pty(80, 25);
  int keys[2];
  ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
  TerminalConsole console(keys[0], pty.slave, TerminalOptions{.linuxConsole = 0, .handleSignals = true});
  console.begin();
  ScreenImage image{};
  for (int i = 0; i < kImageCells; ++i) image[i] = ScreenCell{static_cast<std::uint8_t>(0x80 + i % 48), 0x1F};
  console.showFrame(Frame{image, 7, 3, kScreenRows});
  ASSERT_EQ(write(keys[1], "a", 1), 1);
  EXPECT_EQ(nextCharacter(console), 'a');
  readAvailable(pty.master);  // the first frame
  winsize size{};
  size.ws_col = 100;
  size.ws_row = 30;
  ioctl(pty.master, TIOCSWINSZ, &size);
  kill(getpid(), SIGWINCH);
  const ConsoleEvent resized = console.readEvent();
  EXPECT_EQ(resized.kind, EventKind::resize);
  Emulator emulator(30, 100);  // a terminal that shows nothing of before
  emulator.feed(readAvailable(pty.master));
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column)
      ASSERT_EQ(emulator.glyph(column, row), cp866Glyph(image[(row - 1) * 80 + column - 1].character))
          << column << "," << row;
  EXPECT_EQ(emulator.cursorColumn(), 7);
  EXPECT_EQ(emulator.cursorRow(), 3);
  console.restore();
  readAvailable(pty.master);
  close(keys[0]);
  close(keys[1]);
}

// A paste that arrives while the terminal is too small (the window resized in
// the middle of it) is kept whole and arrives once the terminal is large enough.
TEST(TerminalConsole, APasteWhileTooSmallArrivesWholeOnceLargeEnough) {
  Pty pty(80, 25);
  int keys[2];
  ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
  TerminalConsole console(keys[0], pty.slave, TerminalOptions{.linuxConsole = 0, .handleSignals = true});
  console.begin();
  std::string text;
  for (int line = 0; line < 3000; ++line) text += "line " + std::to_string(line) + "\n";
  const std::string paste = "\x1b[200~" + text + "\x1b[201~";
  std::thread typist([&] {
    winsize size{};
    size.ws_col = 60;
    size.ws_row = 20;
    ioctl(pty.master, TIOCSWINSZ, &size);
    kill(getpid(), SIGWINCH);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::size_t done = 0;
    while (done < paste.size()) {
      const ssize_t n = write(keys[1], paste.data() + done, paste.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    size.ws_col = 80;
    size.ws_row = 25;
    ioctl(pty.master, TIOCSWINSZ, &size);
    kill(getpid(), SIGWINCH);
  });
  std::string got;
  for (;;) {
    const ConsoleEvent event = nextEvent(console);
    if (event.kind == EventKind::pasteEnd) break;
    ASSERT_EQ(event.kind, EventKind::key);
    EXPECT_TRUE(event.pasted);
    got += event.character == 13 ? '\n' : static_cast<char>(event.character);
    readAvailable(pty.master);  // the terminal's side takes what the console shows
  }
  typist.join();
  EXPECT_EQ(got, text);
  console.restore();
  readAvailable(pty.master);
  close(keys[0]);
  close(keys[1]);
}

TEST(TerminalConsole, HangupTerminationAndInterruptWakeTheKeyWaitAndStayRecorded) {
  for (int signal : {SIGHUP, SIGTERM, SIGINT}) {
    int keys[2], screen[2];
    ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(screen, O_CLOEXEC | O_NONBLOCK), 0);
    {
      TerminalConsole console(keys[0], screen[1],
                              TerminalOptions{.columns = 80, .rows = 25, .linuxConsole = 0, .handleSignals = true});
      console.begin();
      std::thread sender([signal] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kill(getpid(), signal);
      });
      EXPECT_EQ(nextHangup(console), signal);
      sender.join();
      EXPECT_EQ(nextHangup(console), signal);  // the emergency key wait returns too
    }
    // After restore the handler is gone again: the test's own disposition is back.
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
    for (int fd : {keys[0], keys[1], screen[0], screen[1]}) close(fd);
  }
}

TEST(TerminalConsole, TheEndOfTheInputIsAHangup) {
  int keys[2], screen[2];
  ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(screen, O_CLOEXEC | O_NONBLOCK), 0);
  TerminalConsole console(keys[0], screen[1],
                          TerminalOptions{.columns = 80, .rows = 25, .linuxConsole = 0, .handleSignals = false});
  console.begin();
  ASSERT_EQ(write(keys[1], "q", 1), 1);
  close(keys[1]);
  EXPECT_EQ(nextCharacter(console), 'q');
  EXPECT_EQ(nextHangup(console), SIGHUP);
  console.restore();
  for (int fd : {keys[0], screen[0], screen[1]}) close(fd);
}

TEST(TerminalConsole, ErrorTextWaitsUntilTheTerminalIsGivenBack) {
  int keys[2], screen[2], errors[2];
  ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(screen, O_CLOEXEC | O_NONBLOCK), 0);
  ASSERT_EQ(pipe2(errors, O_CLOEXEC | O_NONBLOCK), 0);
  const int savedStderr = dup(2);
  dup2(errors[1], 2);
  {
    TerminalConsole console(keys[0], screen[1],
                            TerminalOptions{.columns = 80, .rows = 25, .linuxConsole = 0, .handleSignals = false});
    console.begin();
    console.writeError("Usage: KELMET <file_name>\n");
    EXPECT_EQ(readAvailable(errors[0]), "");
    console.restore();
    EXPECT_EQ(readAvailable(errors[0]), "Usage: KELMET <file_name>\n");
    console.writeError("later\n");  // not in use: straight through
    EXPECT_EQ(readAvailable(errors[0]), "later\n");
  }
  dup2(savedStderr, 2);
  close(savedStderr);
  for (int fd : {keys[0], keys[1], screen[0], screen[1], errors[0], errors[1]}) close(fd);
}

// Runs in the death test's child: the terminal in use, then Ctrl+C typed. It
// reaches the editor as a hangup by SIGINT (before the key after it, and again on
// every later read), and the end that follows dies of the interrupt.
void pressCtrlC(int keysRead, int keysWrite, int screenWrite) {
  TerminalConsole console(keysRead, screenWrite,
                          TerminalOptions{.columns = 80, .rows = 25, .linuxConsole = 0, .handleSignals = true});
  console.begin();
  console.setCursorShape(6, 7);
  (void)!write(keysWrite, "x\x03y", 3);
  if (nextCharacter(console) != 'x') _exit(1);
  if (nextHangup(console) != SIGINT) _exit(2);
  if (nextHangup(console) != SIGINT) _exit(3);
  console.endProgram(128 + SIGINT);
}

TEST(TerminalConsoleDeathTest, CtrlCEndsAtOnceByTheInterruptSignalWithTheTerminalGivenBack) {
  GTEST_FLAG_SET(death_test_style, "fast");
  int keys[2], screen[2];
  ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(screen, O_CLOEXEC | O_NONBLOCK), 0);
  EXPECT_EXIT(pressCtrlC(keys[0], keys[1], screen[1]), ::testing::KilledBySignal(SIGINT), "");
  const std::string out = readAvailable(screen[0]);
  TerminalConsole probe(-1, -1, TerminalOptions{.linuxConsole = 0, .handleSignals = false});
  const std::string restore = probe.restoreSequence();
  ASSERT_GE(out.size(), restore.size());
  EXPECT_EQ(out.substr(out.size() - restore.size()), restore);
  for (int fd : {keys[0], keys[1], screen[0], screen[1]}) close(fd);
}

// The crash signal goes on to the handler that was there before: by default the
// process dies of it; under the sanitizers, theirs reports it and exits.
bool diedOfTheCrash(int status) {
#ifdef KELMET_SANITIZED
  if (WIFEXITED(status)) return WEXITSTATUS(status) != 0;
#endif
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS;
}

TEST(TerminalConsoleDeathTest, ACrashGivesTheTerminalBackBeforeTheProcessDies) {
  GTEST_FLAG_SET(death_test_style, "fast");
  int keys[2], screen[2];
  ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(screen, O_CLOEXEC | O_NONBLOCK), 0);
  EXPECT_EXIT(
      {
        TerminalConsole console(keys[0], screen[1],
                                TerminalOptions{.columns = 80, .rows = 25, .linuxConsole = 0, .handleSignals = true});
        console.begin();
        raise(SIGBUS);
      },
      diedOfTheCrash, "");
  const std::string out = readAvailable(screen[0]);
  TerminalConsole probe(-1, -1, TerminalOptions{.linuxConsole = 0, .handleSignals = false});
  const std::string restore = probe.restoreSequence();
  ASSERT_GE(out.size(), restore.size());
  EXPECT_EQ(out.substr(out.size() - restore.size()), restore);
  for (int fd : {keys[0], keys[1], screen[0], screen[1]}) close(fd);
}

// ESCDELAY sets how long a lone Esc waits: with 100 ms, the rest of an arrow's
// sequence 60 ms after its Esc still makes the arrow; with the default it makes
// Esc and then text.
TEST(TerminalConsole, TheEscDelayComesFromEscdelay) {
  struct {
    const char* escdelay;
    std::vector<int> keys;  // characters, or scan code times 0x100
  } cases[] = {{"100", {0x4800}}, {nullptr, {27, 0x86}}, {"bad", {27, 0x86}}};
  for (const auto& c : cases) {
    if (c.escdelay)
      setenv("ESCDELAY", c.escdelay, 1);
    else
      unsetenv("ESCDELAY");
    Pty pty;
    TerminalConsole console(pty.slave, pty.slave, TerminalOptions{.linuxConsole = 0, .handleSignals = false});
    unsetenv("ESCDELAY");
    console.begin();
    std::thread typist([&] {
      pty.type("\x1b");
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      pty.type("\xd0\x96");  // Ж: after an Esc taken as Esc, a letter
      pty.type("\x1b[A");
    });
    std::vector<int> got;
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      const ConsoleEvent event = nextEvent(console);
      got.push_back(event.character != 0 ? event.character : event.scanCode * 0x100);
    }
    typist.join();
    EXPECT_EQ(got, c.keys) << (c.escdelay ? c.escdelay : "unset");
    console.restore();
    readAvailable(pty.master);
  }
}

// Bracketed paste and mouse reporting are turned on with the other modes and off
// on the way out (the crash handler sends the same restore sequence); without
// mouse reporting (as under GNU screen) no mouse mode goes on, and the way out
// turns them off all the same. A paste that the end of the input cuts off still
// delivers what came, then its end, then the hangup.
TEST(TerminalConsole, BracketedPasteOnAtStartOffAtTheEndAndCutOffByTheEndOfInput) {
  for (const int mouse : {1, 0}) {
    SCOPED_TRACE(mouse ? "with mouse reporting" : "without mouse reporting");
    int keys[2], screen[2];
    ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(screen, O_CLOEXEC | O_NONBLOCK), 0);
    TerminalConsole console(
        keys[0], screen[1],
        TerminalOptions{.columns = 80, .rows = 25, .linuxConsole = 0, .handleSignals = false, .mouse = mouse});
    console.begin();
    const std::string started = readAvailable(screen[0]);
    EXPECT_NE(started.find("\x1b[?2004h"), std::string::npos);
    for (const char* mode : {"\x1b[?1000h", "\x1b[?1002h", "\x1b[?1006h"})
      EXPECT_EQ(started.find(mode) != std::string::npos, mouse == 1) << mode + 1;
    for (const char* mode : {"\x1b[?2004l", "\x1b[?1000l", "\x1b[?1002l", "\x1b[?1006l"})
      EXPECT_NE(console.restoreSequence().find(mode), std::string::npos) << mode + 1;
    ASSERT_EQ(write(keys[1], "\x1b[200~a\x1b", 8), 8);
    close(keys[1]);
    ConsoleEvent b = nextEvent(console);
    EXPECT_EQ(b.character, 'a');
    EXPECT_TRUE(b.pasted);
    b = nextEvent(console);
    EXPECT_EQ(b.character, 0x1B);
    EXPECT_TRUE(b.shift);  // text, not the Esc key
    EXPECT_TRUE(b.pasted);
    EXPECT_EQ(nextEvent(console).kind, EventKind::pasteEnd);
    EXPECT_EQ(nextHangup(console), SIGHUP);
    console.restore();
    const std::string ended = readAvailable(screen[0]);
    for (const char* mode : {"\x1b[?2004l", "\x1b[?1000l", "\x1b[?1002l", "\x1b[?1006l"})
      EXPECT_NE(ended.find(mode), std::string::npos) << mode + 1;
    for (int fd : {keys[0], screen[0], screen[1]}) close(fd);
  }
}

// GNU screen holds a lone Esc back while mouse reporting is on: under it (STY
// set in its windows, or a screen TERM outside tmux) the mouse stays off.
TEST(MouseReporting, OffUnderGnuScreen) {
  struct {
    const char* name;
    TerminalEnvironment environment;
    bool on;
  } cases[] = {
      {"xterm", {"", "xterm-256color", ""}, true},
      {"no TERM at all", {"", "", ""}, true},
      {"a screen window", {"12345.pts-0.host", "screen.xterm-256color", ""}, false},
      {"screen with TERM changed", {"12345.pts-0.host", "xterm", ""}, false},
      {"a screen TERM, no STY (su, ssh from screen)", {"", "screen-256color", ""}, false},
      {"tmux with a screen TERM", {"", "screen", "/tmp/tmux-0/default,123,0"}, true},
      {"tmux with its own TERM", {"", "tmux-256color", "/tmp/tmux-0/default,123,0"}, true},
      {"screen inside tmux", {"12345.pts-0.host", "screen", "/tmp/tmux-0/default,123,0"}, false},
      {"a TERM that only contains screen", {"", "xscreen", ""}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(mouseReportingSuits(c.environment), c.on) << c.name;
}

}  // namespace
}  // namespace kelmet

namespace kelmet {
namespace {

// Runs in the death test's child: long work without key reads (a large load)
// checks for Ctrl+C between its steps; the keys before it stay for later.
void ctrlCDuringLongWork(int keysRead, int keysWrite, int screenWrite, bool allowBreak) {
  TerminalConsole console(keysRead, screenWrite,
                          TerminalOptions{.columns = 80, .rows = 25, .linuxConsole = 0, .handleSignals = true});
  console.begin();
  (void)!write(keysWrite, "x\x03", 2);
  for (int step = 0; step < 50; ++step) {
    console.showProgress(allowBreak);
    usleep(2000);
  }
  // A save is never broken off: the keys are all still there.
  const bool kept = nextCharacter(console) == 'x';
  std::_Exit(kept ? 7 : 8);
}

TEST(TerminalConsoleDeathTest, CtrlCEndsALongLoadButNotASave) {
  GTEST_FLAG_SET(death_test_style, "fast");
  for (const bool allowBreak : {true, false}) {
    int keys[2], screen[2];
    ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(screen, O_CLOEXEC | O_NONBLOCK), 0);
    if (allowBreak)
      EXPECT_EXIT(ctrlCDuringLongWork(keys[0], keys[1], screen[1], true), ::testing::KilledBySignal(SIGINT), "");
    else
      EXPECT_EXIT(ctrlCDuringLongWork(keys[0], keys[1], screen[1], false), ::testing::ExitedWithCode(7), "");
    for (int fd : {keys[0], keys[1], screen[0], screen[1]}) close(fd);
  }
}

}  // namespace
}  // namespace kelmet
