// The built kelmet on a pseudo-terminal whose far side is libvterm, a real
// terminal emulator that answers the device attributes and the cursor style
// itself; the kitty keyboard protocol's answer is added where the test plays a
// kitty terminal. Shown: the protocol pushed and popped, Esc at once without the
// Esc wait, Alt+Backspace as undo, the user's cursor style back afterwards,
// the keys' modes, the cursor shapes by DECSCUSR under TERM=linux, the
// help's hidden cursor, and malformed or overlong sequences typing nothing.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kelmet/platform/cp866.h"
#include "tests/platform/vterm_emulator.h"
#include "tests/support/editor_harness.h"

namespace kelmet::testing {
namespace {

namespace fs = std::filesystem;

const std::string kKelmet = std::string(KELMET_BINARY_DIR) + "/kelmet/kelmet";
const std::string kSamples = std::string(KELMET_SOURCE_DIR) + "/samples";

// kelmet run on a copy of the sample form, its terminal an emulator.
class EmulatedTerminal {
 public:
  // kitty: also answer the kitty protocol's question; userStyle: the cursor
  // style the user had set before (DECSCUSR); holdAnswers: the answers go back
  // only at releaseAnswers (a terminal far away).
  EmulatedTerminal(const std::string& dir, bool kitty, int userStyle,
                   const std::vector<std::pair<std::string, std::string>>& environment, bool holdAnswers = false)
      : kitty_(kitty), holding_(holdAnswers) {
    emulator_.feed("\x1b[" + std::to_string(userStyle) + " q");
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(120);
      unsetenv("ESCDELAY");
      for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
      execl(kKelmet.c_str(), "kelmet", "anketa.txt", static_cast<char*>(nullptr));
      _exit(121);
    }
  }
  ~EmulatedTerminal() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  void type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Sends the answers held back so far, and from now on every answer at once.
  void releaseAnswers() {
    holding_ = false;
    type(held_);
    held_.clear();
  }
  // Runs the terminal until the condition holds (up to five seconds).
  bool until(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      pump(20);
    }
    return true;
  }
  bool shows(const std::string& text) {
    return until([&] { return screen().find(text) != std::string::npos; });
  }
  bool hides(const std::string& text) {
    return until([&] { return screen().find(text) == std::string::npos; });
  }
  // The exit status once the program has ended (-1 when it did not in time).
  int exitStatus() {
    until([&] {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      return status_ >= 0;
    });
    pump(0);
    return status_;
  }
  std::string screen() const {
    std::string text;
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        const char32_t c = emulator_.glyph(column, row);
        appendUtf8(text, c == 0 ? U' ' : c);
      }
      text += '\n';
    }
    return text;
  }
  const std::string& written() const { return written_; }
  Emulator& emulator() { return emulator_; }

 private:
  void pump(int waitMilliseconds) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, waitMilliseconds) <= 0) return;
    char buffer[8192];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return;
    written_.append(buffer, static_cast<std::size_t>(n));
    std::string answers;
    if (kitty_ && !kittyAnswered_ && written_.find("\x1b[?u") != std::string::npos) {
      kittyAnswered_ = true;
      answers = "\x1b[?1u";  // before the emulator's own answers, as a kitty terminal orders them
    }
    emulator_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    answers += emulator_.sent();
    if (holding_)
      held_ += answers;
    else if (!answers.empty())
      type(answers);
  }

  bool kitty_;
  bool kittyAnswered_ = false;
  bool holding_;
  std::string held_;
  Emulator emulator_;
  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  std::string written_;
};

class TerminalProtocols : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kKelmet)) GTEST_SKIP() << "kelmet is not built";
    fs::copy_file(kSamples + "/anketa.txt", h.dir + "/anketa.txt");
    fs::copy_file(kSamples + "/anketa.kmt", h.dir + "/anketa.kmt");
  }
  void expectFormUnchanged() {
    EXPECT_EQ(readFile(h.dir + "/anketa.txt"), readFile(kSamples + "/anketa.txt"));
    EXPECT_EQ(readFile(h.dir + "/anketa.kmt"), readFile(kSamples + "/anketa.kmt"));
  }
  EditorHarness h;  // only for its temporary folder
};

// A kitty terminal: the protocol pushed after the alternate screen and popped
// before it is left; Esc arrives at once (the Esc wait is a minute here);
// Alt+Backspace undoes the typing, so that Esc leaves the unmodified form; the
// user's steady bar cursor is back afterwards.
TEST_F(TerminalProtocols, AKittyTerminalGetsEscAtOnceAndUndoAndEverythingBack) {
  EmulatedTerminal terminal(h.dir, true, 6, {{"TERM", "xterm-kitty"}, {"ESCDELAY", "60000"}});
  ASSERT_TRUE(terminal.shows("Esc-Выход")) << terminal.screen();
  terminal.type("ab");
  ASSERT_TRUE(terminal.shows("F2-Запись")) << terminal.screen();
  terminal.type("\x1b[127;3u");  // Alt+Backspace
  ASSERT_TRUE(terminal.hides("F2-Запись")) << terminal.screen();
  terminal.type("\x1b[27u");  // Esc
  EXPECT_EQ(terminal.exitStatus(), 27) << terminal.screen();
  const std::string& out = terminal.written();
  const std::size_t push = out.find("\x1b[>1u");
  const std::size_t pop = out.rfind("\x1b[<u");
  ASSERT_NE(push, std::string::npos);
  ASSERT_NE(pop, std::string::npos);
  EXPECT_LT(out.find("\x1b[?1049h"), push);
  EXPECT_LT(push, pop);
  EXPECT_LT(pop, out.rfind("\x1b[?1049l"));
  EXPECT_EQ(terminal.emulator().cursorShape, VTERM_PROP_CURSORSHAPE_BAR_LEFT);
  EXPECT_FALSE(terminal.emulator().cursorBlinks);
  EXPECT_TRUE(terminal.emulator().cursorVisible);
  expectFormUnchanged();
}

// A kitty terminal whose answers come late: the first frame is on the screen
// before any answer went back; the answers, once they come, turn the protocol
// on (Esc as the protocol sends it ends the editor at once, the Esc wait being
// a minute) and type nothing (the form stays unmodified); the user's steady bar
// cursor is back afterwards.
TEST_F(TerminalProtocols, TheFirstFrameComesBeforeTheAnswersWhichAreAppliedWhenTheyCome) {
  EmulatedTerminal terminal(h.dir, true, 6, {{"TERM", "xterm-kitty"}, {"ESCDELAY", "60000"}}, true);
  ASSERT_TRUE(terminal.shows("АНКЕТА")) << terminal.screen();  // the form, not the banner
  ASSERT_TRUE(terminal.shows("Esc-Выход")) << terminal.screen();
  EXPECT_EQ(terminal.written().find("\x1b[>1u"), std::string::npos);
  terminal.releaseAnswers();
  ASSERT_TRUE(terminal.until([&] { return terminal.written().find("\x1b[>1u") != std::string::npos; }));
  terminal.type("\x1b[27u");  // Esc
  EXPECT_EQ(terminal.exitStatus(), 27) << terminal.screen();
  EXPECT_EQ(terminal.emulator().cursorShape, VTERM_PROP_CURSORSHAPE_BAR_LEFT);
  EXPECT_FALSE(terminal.emulator().cursorBlinks);
  expectFormUnchanged();
}

// A terminal that does not speak the kitty protocol, with TERM=linux on a
// pseudo-terminal: nothing of the protocol is sent, the cursor shapes go out as
// DECSCUSR, the keys' modes are set and set back, the help hides the
// cursor, malformed and overlong sequences type nothing (the form stays
// unmodified, so Esc leaves at once), and the user's blinking underline is back.
TEST_F(TerminalProtocols, AnotherTerminalSeesNothingNewAndGarbageTypesNothing) {
  EmulatedTerminal terminal(h.dir, false, 3, {{"TERM", "linux"}});
  ASSERT_TRUE(terminal.shows("Esc-Выход")) << terminal.screen();
  EXPECT_EQ(terminal.emulator().cursorShape, VTERM_PROP_CURSORSHAPE_UNDERLINE);  // insert mode
  EXPECT_FALSE(terminal.emulator().cursorBlinks);

  terminal.type("\x1bOP");  // F1
  ASSERT_TRUE(terminal.shows("KELMET - клавиши")) << terminal.screen();
  EXPECT_TRUE(terminal.until([&] { return !terminal.emulator().cursorVisible; }));
  terminal.type("\x1b[C");
  ASSERT_TRUE(terminal.hides("KELMET - клавиши")) << terminal.screen();
  EXPECT_TRUE(terminal.until([&] { return terminal.emulator().cursorVisible; }));

  std::string parameters;
  for (int i = 0; i < 5000; ++i) parameters += "1;";
  terminal.type("\x1b[<0;-5;-5M");
  terminal.type("\x1b[<0;" + std::string(10000, '9') + ";5M");
  terminal.type("\x1b[" + parameters + "2~");
  terminal.type("\x1b[?1;2c\x1bP1$r2 q\x1b\\");  // late answers
  terminal.type("\x1b[C");
  ASSERT_TRUE(terminal.shows("4:11")) << terminal.screen();  // the Right after them arrived
  EXPECT_EQ(terminal.screen().find("F2-Запись"), std::string::npos) << terminal.screen();
  terminal.type("\x1b");
  EXPECT_EQ(terminal.exitStatus(), 27) << terminal.screen();

  const std::string& out = terminal.written();
  EXPECT_EQ(out.find("\x1b[>1u"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[<u"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[?2c"), std::string::npos);
  EXPECT_NE(out.find("\x1b[4 q"), std::string::npos);
  EXPECT_LT(out.find("\x1b[?1h\x1b>"), out.rfind("\x1b[?1l\x1b>"));
  EXPECT_EQ(terminal.emulator().cursorShape, VTERM_PROP_CURSORSHAPE_UNDERLINE);
  EXPECT_TRUE(terminal.emulator().cursorBlinks);
  expectFormUnchanged();
}

}  // namespace
}  // namespace kelmet::testing
