// What the terminal backend learns at start-up and what it does with it: the
// answers picked out of the terminal's bytes (keys typed meanwhile kept),
// the modes of the keys (application cursor keys, numeric keypad), the kitty
// keyboard protocol pushed and popped where a scripted terminal answers, also
// long after the first frame, which never waits for an answer; nothing new
// where it does not answer; a lone Esc while answers are still looked for; the
// cursor style given back as it was; the Linux console decided from the
// device, not from TERM; and the same way out written by the crash handler.
#include "kelmet/platform/terminal_queries.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "kelmet/platform/terminal_console.h"

namespace kelmet {
namespace {

struct Reading {
  const char* name;
  std::vector<std::string> reads;
  bool kitty;
  std::optional<int> style;
  bool complete;
  std::string typed;
};

TEST(AnswerReader, PicksTheAnswersOutOfWhatTheTerminalSends) {
  const Reading cases[] = {
      {"kitty with a steady bar", {"\x1b[?1u\x1bP1$r6 q\x1b\\\x1b[?62;22c"}, true, 6, true, ""},
      {"kitty with no flags set still speaks it", {"\x1b[?0u\x1b[?62c"}, true, std::nullopt, true, ""},
      {"only the device attributes", {"\x1b[?64;1;2;6;22c"}, false, std::nullopt, true, ""},
      {"an invalid request", {"\x1bP0$r\x1b\\\x1b[?1;2c"}, false, std::nullopt, true, ""},
      {"the older valid flag", {"\x1bP0$r2 q\x1b\\\x1b[?1;2c"}, false, 2, true, ""},
      {"a style no terminal has", {"\x1bP1$r9 q\x1b\\\x1b[?1;2c"}, false, std::nullopt, true, ""},
      {"keys before, between and after",
       {"ab\x1b[A\x1b[?0u", "x\x1b", "OQ\x1b[?6c", "zz\x1b[?1u"},
       true, std::nullopt, true, "ab\x1b[Ax\x1bOQzz\x1b[?1u"},
      {"split in the middle of every answer",
       {"\x1b", "[?", "1", "u\x1bP1$", "r2 q\x1b", "\\\x1b[?6", "2c"}, true, 2, true, ""},
      {"no answer yet: the unfinished one is typed input", {"q\x1b[?62;"}, false, std::nullopt, false,
       "q\x1b[?62;"},
  };
  for (const Reading& c : cases) {
    AnswerReader reader;
    for (const std::string& read : c.reads) reader.feed(read);
    reader.finish();
    EXPECT_EQ(reader.answers().kittyKeyboard, c.kitty) << c.name;
    EXPECT_EQ(reader.answers().cursorStyle, c.style) << c.name;
    EXPECT_EQ(reader.complete(), c.complete) << c.name;
    EXPECT_EQ(reader.takeTyped(), c.typed) << c.name;
  }
  EXPECT_EQ(cursorStyleSequence(TerminalAnswers{}), "\x1b[0 q");
  EXPECT_EQ(cursorStyleSequence(TerminalAnswers{false, 2, true}), "\x1b[2 q");
}

std::string readAvailable(int fd, int waitMilliseconds = 0) {
  std::string out;
  char buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, waitMilliseconds) <= 0 || !(p.revents & POLLIN)) break;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

// A pseudo-terminal whose far side is a scripted terminal: once the program has
// written the questions and `cue`, it sends `answer` (nothing when empty), and it
// keeps everything the program wrote.
class ScriptedTerminal {
 public:
  explicit ScriptedTerminal(std::string answer, std::string cue = "") {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    responder_ = std::thread([this, answer, cue] {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      auto seen = [&] {
        const std::size_t questions = written_.find(kTerminalQuestions);
        return questions != std::string::npos && written_.find(cue, questions) != std::string::npos;
      };
      while (!stop_ && !seen() && std::chrono::steady_clock::now() < end) append(readAvailable(master_, 10));
      if (!answer.empty() && !stop_ && seen()) (void)!write(master_, answer.data(), answer.size());
    });
  }
  ~ScriptedTerminal() {
    stop_ = true;
    if (responder_.joinable()) responder_.join();
    close(master_);
    close(slave_);
  }
  int slave() const { return slave_; }
  // Waits until the answer has gone out (or the terminal gave up waiting for its cue).
  void awaitAnswer() {
    if (responder_.joinable()) responder_.join();
  }
  // Everything the program wrote so far.
  std::string written() {
    stop_ = true;
    if (responder_.joinable()) responder_.join();
    append(readAvailable(master_));
    return written_;
  }

 private:
  void append(const std::string& bytes) { written_ += bytes; }
  int master_ = -1;
  int slave_ = -1;
  std::atomic<bool> stop_{false};
  std::string written_;
  std::thread responder_;
};

// The answers are looked for far longer than any test runs.
TerminalOptions options(int escDelay = 25) {
  return TerminalOptions{.linuxConsole = 0, .handleSignals = false, .escDelay = escDelay, .answerWatch = 60000};
}

// A frame whose top row reads `text`.
void showText(TerminalConsole& console, ScreenImage& image, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) image[i] = {static_cast<std::uint8_t>(text[i]), 0x07};
  console.showFrame(Frame{image});
}

ConsoleEvent character(char c) { return characterEvent(static_cast<std::uint8_t>(c)); }

// A kitty terminal that answers only once the first frame is on its screen:
// the frame went out without waiting, the answers are taken out of the input
// and acted on (the protocol pushed, after the questions and the frame, and
// popped on the way out; the steady bar it reported given back), the keys
// typed before them come as they were sent and none of the answers is typed.
TEST(TerminalQuestions, TheFirstFrameWaitsForNoAnswerAndALateOneIsAppliedAndNeverTyped) {
  ScriptedTerminal terminal("a\x1b[A\x1b[?0u\x1bP1$r6 q\x1b\\\x1b[?62;22cz", "FRAME");
  TerminalConsole console(terminal.slave(), terminal.slave(), options());
  console.begin();
  ScreenImage image{};
  showText(console, image, "FRAME");
  EXPECT_EQ(console.readEvent(), character('a'));
  EXPECT_EQ(console.readEvent(), extendedKeyEvent(0x48));  // Up
  EXPECT_EQ(console.readEvent(), character('z'));
  const std::string restore = console.restoreSequence();
  console.restore();
  const std::string out = terminal.written();
  const std::size_t alternate = out.find("\x1b[?1049h");
  const std::size_t questions = out.find(kTerminalQuestions);
  const std::size_t frame = out.find("FRAME");
  const std::size_t push = out.find("\x1b[>1u");
  ASSERT_NE(alternate, std::string::npos);
  ASSERT_NE(out.find("\x1b[?1h\x1b>"), std::string::npos);
  ASSERT_NE(questions, std::string::npos);
  ASSERT_NE(frame, std::string::npos);
  ASSERT_NE(push, std::string::npos);
  EXPECT_LT(alternate, questions);  // asked on the alternate screen, where the flags then live
  EXPECT_LT(questions, frame);
  EXPECT_LT(frame, push);
  // The way out: the flags popped before the alternate screen is left, the
  // keys' modes back to normal, the steady bar the terminal reported, not the
  // default.
  const std::size_t pop = restore.find("\x1b[<u");
  ASSERT_NE(pop, std::string::npos);
  EXPECT_LT(pop, restore.find("\x1b[?1049l"));
  EXPECT_NE(restore.find("\x1b[?1l\x1b>"), std::string::npos);
  EXPECT_NE(restore.find("\x1b[6 q"), std::string::npos);
  EXPECT_EQ(restore.find("\x1b[0 q"), std::string::npos);
  EXPECT_TRUE(out.ends_with(restore));
}

// A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, or a SIGQUIT from outside)
// gives the terminal back with the very bytes the orderly end writes, as the
// terminal's answers taught them: the kitty flags popped, the user's cursor style.
TEST(TerminalQuestions, ACrashSignalGivesBackWhatStartUpLearnedToGiveBack) {
  for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal));
    ScriptedTerminal terminal("\x1b[?0u\x1bP1$r2 q\x1b\\\x1b[?62;22cx");
    int said[2];
    ASSERT_EQ(pipe(said), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      TerminalConsole console(terminal.slave(), terminal.slave(),
                              TerminalOptions{.linuxConsole = 0, .handleSignals = true, .answerWatch = 60000});
      console.begin();
      console.readEvent();  // the key after the answers: they have been taken in
      const std::string restore = console.restoreSequence();
      (void)!write(said[1], restore.data(), restore.size());
      close(said[1]);
      raise(signal);
      _exit(0);
    }
    close(said[1]);
    std::string restore;
    char buffer[512];
    for (ssize_t n; (n = read(said[0], buffer, sizeof buffer)) > 0;)
      restore.append(buffer, static_cast<std::size_t>(n));
    close(said[0]);
    int status = 0;
    waitpid(pid, &status, 0);
#ifdef KELMET_SANITIZED
    // The sanitizers' own handler of a crash reports it and exits.
    EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0)) << status;
#else
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
#endif
    ASSERT_NE(restore.find("\x1b[<u"), std::string::npos);
    ASSERT_NE(restore.find("\x1b[2 q"), std::string::npos);
    const std::string out = terminal.written();
    EXPECT_TRUE(out.ends_with(restore)) << "the last bytes: " << out.substr(out.size() > 80 ? out.size() - 80 : 0);
  }
}

// The user leaves before the answers came: the way out reads them, so that none
// of them is left for the shell to take as typed text.
TEST(TerminalQuestions, AnswersStillDueOnTheWayOutAreNotLeftForTheShell) {
  ScriptedTerminal terminal("\x1b[?0u\x1bP1$r2 q\x1b\\\x1b[?62;22c");
  TerminalConsole console(terminal.slave(), terminal.slave(), options());
  console.begin();
  console.restore();
  terminal.awaitAnswer();
  // What the shell would read next: in raw mode, every byte counts.
  termios raw{};
  ASSERT_EQ(tcgetattr(terminal.slave(), &raw), 0);
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(terminal.slave(), TCSANOW, &raw), 0);
  int left = -1;
  ASSERT_EQ(ioctl(terminal.slave(), FIONREAD, &left), 0);
  EXPECT_EQ(left, 0);
}

// A terminal that answers only the device attributes sees nothing new (no
// protocol pushed or popped, the default cursor style on the way out); after
// that answer the watch is over and what comes is input.
TEST(TerminalQuestions, ATerminalThatKnowsNeitherSeesNothingNew) {
  ScriptedTerminal terminal("\x1b[?1;2cq");
  TerminalConsole console(terminal.slave(), terminal.slave(), options());
  console.begin();
  EXPECT_EQ(console.readEvent(), character('q'));
  const std::string restore = console.restoreSequence();
  console.restore();
  const std::string out = terminal.written();
  EXPECT_EQ(out.find("\x1b[>1u"), std::string::npos);
  EXPECT_EQ(restore.find("\x1b[<u"), std::string::npos);
  EXPECT_NE(restore.find("\x1b[0 q"), std::string::npos);
  EXPECT_NE(out.find("\x1b[?1h\x1b>"), std::string::npos);
  EXPECT_NE(restore.find("\x1b[?1l\x1b>"), std::string::npos);
}

// Nothing answers at all, and the user presses Esc: while answers are still
// looked for, the lone Esc is the Esc key after the Esc wait, as at any other
// time, and the frames go out as they come; nothing of the protocol is sent.
TEST(TerminalQuestions, ALoneEscWhileAnswersAreLookedForIsTheEscKey) {
  ScriptedTerminal terminal("\x1b", "FIRST");
  TerminalConsole console(terminal.slave(), terminal.slave(), options(10));
  console.begin();
  ScreenImage image{};
  showText(console, image, "FIRST");
  EXPECT_EQ(console.readEvent(), character(0x1b));
  showText(console, image, "SECOND");
  console.showProgress(false);
  const std::string restore = console.restoreSequence();
  console.restore();
  const std::string out = terminal.written();
  EXPECT_NE(out.find("SECOND"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[>1u"), std::string::npos);
  EXPECT_NE(restore.find("\x1b[0 q"), std::string::npos);
}

// TERM=linux in a terminal that is no Linux console: the cursor shapes go out as
// DECSCUSR, not as the console's own sequences, and no console sequence is in
// the way out. A pseudo-terminal is no virtual console.
TEST(TerminalQuestions, TheLinuxConsoleIsDecidedFromTheDeviceNotFromTerm) {
  ScriptedTerminal terminal("");
  EXPECT_FALSE(isLinuxVirtualConsole(terminal.slave()));
  const char* saved = std::getenv("TERM");
  const std::string savedTerm = saved ? saved : "";
  setenv("TERM", "linux", 1);
  {
    TerminalConsole console(terminal.slave(), terminal.slave(),
                            TerminalOptions{.handleSignals = false, .answerWatch = 0});
    console.begin();
    console.setCursorShape(6, 7);
    console.showProgress(false);
    console.setCursorShape(0, 7);
    console.showProgress(false);
    const std::string restore = console.restoreSequence();
    console.restore();
    const std::string out = terminal.written();
    EXPECT_NE(out.find("\x1b[4 q"), std::string::npos);
    EXPECT_NE(out.find("\x1b[2 q"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[?2c"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[?6c"), std::string::npos);
    EXPECT_EQ(restore.find("\x1b[?0c"), std::string::npos);
  }
  if (saved)
    setenv("TERM", savedTerm.c_str(), 1);
  else
    unsetenv("TERM");
}

}  // namespace
}  // namespace kelmet
