// What the terminal backend learns at start-up and what it does with it: the
// answers picked out of the terminal's bytes (keys typed meanwhile kept),
// the modes of the keys (application cursor keys, numeric keypad), the kitty keyboard protocol pushed and popped where a
// scripted terminal answers, nothing new and no wait beyond the device
// attributes where it does not, the cursor style given back as it was, and the
// Linux console decided from the device, not from TERM; and the same way out
// written by the crash handler.
#include "kelmet/platform/terminal_queries.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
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

// A pseudo-terminal whose far side is a scripted terminal: once the questions
// have come, it sends `answer` (nothing when empty), and it keeps everything the
// program wrote.
class ScriptedTerminal {
 public:
  explicit ScriptedTerminal(std::string answer) {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    responder_ = std::thread([this, answer] {
      while (!stop_ && written_.find(kTerminalQuestions) == std::string::npos) append(readAvailable(master_, 10));
      if (!answer.empty() && !stop_) (void)!write(master_, answer.data(), answer.size());
    });
  }
  ~ScriptedTerminal() {
    stop_ = true;
    if (responder_.joinable()) responder_.join();
    close(master_);
    close(slave_);
  }
  int slave() const { return slave_; }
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

TerminalOptions options(int answerWait) {
  return TerminalOptions{.linuxConsole = 0, .handleSignals = false, .answerWait = answerWait};
}

TEST(TerminalQuestions, AKittyTerminalGetsTheProtocolPushedAndPoppedAndItsCursorBack) {
  ScriptedTerminal terminal("\x1b[?0u\x1bP1$r2 q\x1b\\\x1b[?62;22c");
  TerminalConsole console(terminal.slave(), terminal.slave(), options(5000));
  console.begin();
  const std::string restore = console.restoreSequence();
  console.restore();
  const std::string out = terminal.written();
  const std::size_t alternate = out.find("\x1b[?1049h");
  const std::size_t keypad = out.find("\x1b[?1h\x1b>");
  const std::size_t questions = out.find(kTerminalQuestions);
  const std::size_t push = out.find("\x1b[>1u");
  ASSERT_NE(alternate, std::string::npos);
  ASSERT_NE(keypad, std::string::npos);
  ASSERT_NE(questions, std::string::npos);
  ASSERT_NE(push, std::string::npos);
  EXPECT_LT(alternate, questions);  // asked on the alternate screen, where the flags then live
  EXPECT_LT(questions, push);
  // The way out: the flags popped before the alternate screen is left, the
  // keys' modes back to normal, the steady block the terminal reported, not the
  // default.
  const std::size_t pop = restore.find("\x1b[<u");
  ASSERT_NE(pop, std::string::npos);
  EXPECT_LT(pop, restore.find("\x1b[?1049l"));
  EXPECT_NE(restore.find("\x1b[?1l\x1b>"), std::string::npos);
  EXPECT_NE(restore.find("\x1b[2 q"), std::string::npos);
  EXPECT_EQ(restore.find("\x1b[0 q"), std::string::npos);
  EXPECT_TRUE(out.ends_with(restore));
}

// A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, or a SIGQUIT from outside)
// gives the terminal back with the very bytes the orderly end writes, as start-up
// learned them from the terminal: the kitty flags popped, the user's cursor style.
TEST(TerminalQuestions, ACrashSignalGivesBackWhatStartUpLearnedToGiveBack) {
  for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal));
    ScriptedTerminal terminal("\x1b[?0u\x1bP1$r2 q\x1b\\\x1b[?62;22c");
    int said[2];
    ASSERT_EQ(pipe(said), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      TerminalConsole console(terminal.slave(), terminal.slave(),
                              TerminalOptions{.linuxConsole = 0, .handleSignals = true, .answerWait = 5000});
      console.begin();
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

// A terminal that answers only the device attributes sees nothing new (no
// protocol pushed or popped, the default cursor style on the way out), and
// start-up does not wait beyond that answer: with a limit of 20 s it is over in
// a moment.
TEST(TerminalQuestions, ATerminalThatKnowsNeitherSeesNothingNewAndCostsNoWait) {
  ScriptedTerminal terminal("\x1b[?1;2c");
  TerminalConsole console(terminal.slave(), terminal.slave(), options(20000));
  const auto start = std::chrono::steady_clock::now();
  console.begin();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  const std::string restore = console.restoreSequence();
  console.restore();
  const std::string out = terminal.written();
  EXPECT_EQ(out.find("\x1b[>1u"), std::string::npos);
  EXPECT_EQ(restore.find("\x1b[<u"), std::string::npos);
  EXPECT_NE(restore.find("\x1b[0 q"), std::string::npos);
  EXPECT_NE(out.find("\x1b[?1h\x1b>"), std::string::npos);
  EXPECT_NE(restore.find("\x1b[?1l\x1b>"), std::string::npos);
}

// Nothing answers at all: start-up goes on after the limit with the defaults.
TEST(TerminalQuestions, NoAnswerAtAllEndsTheWaitAtItsLimit) {
  ScriptedTerminal terminal("");
  TerminalConsole console(terminal.slave(), terminal.slave(), options(50));
  console.begin();
  const std::string restore = console.restoreSequence();
  console.restore();
  EXPECT_EQ(terminal.written().find("\x1b[>1u"), std::string::npos);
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
                            TerminalOptions{.handleSignals = false, .answerWait = 0});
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
