// The built kelmet in a real terminal: tmux runs it at 80x25 on a copy of the
// bundled sample form, keys go in with send-keys and the screen comes back with
// capture-pane. Each test uses a private tmux server (its own socket in a
// temporary folder), so runs cannot collide.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/editor_harness.h"

namespace kelmet::testing {
namespace {

namespace fs = std::filesystem;

const std::string kKelmet = std::string(KELMET_BINARY_DIR) + "/kelmet/kelmet";
const std::string kSamples = std::string(KELMET_SOURCE_DIR) + "/samples";

std::string quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command; its standard output.
std::string run(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

bool haveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// One tmux server with one 80x25 pane in the harness folder (the folder holds a
// copy of the sample form). The pane runs `script` and then stays, so the screen
// left behind can be read.
class TmuxPane {
 public:
  explicit TmuxPane(const std::string& dir) : dir_(dir), socket_(dir + "/tmux.sock") {}
  ~TmuxPane() { run(tmux("kill-server") + " 2>/dev/null"); }

  void start(const std::string& script) {
    const std::string shell = script + "; exec sleep 60";
    run("cd " + quote(dir_) + " && LANG=C.UTF-8 LC_ALL=C.UTF-8 " +
        tmux("-f /dev/null new-session -d -x 80 -y 25 " + quote("sh -c " + quote(shell))));
  }

  void keys(const std::string& args) { run(tmux("send-keys -t 0 " + args)); }
  void text(const std::string& utf8) { run(tmux("send-keys -t 0 -l " + quote(utf8))); }

  std::string screen() { return run(tmux("capture-pane -p -t 0")); }
  // Closes the terminal: the programs in the pane get SIGHUP.
  void kill() { run(tmux("kill-server") + " 2>/dev/null"); }

  // Waits (up to five seconds) until the screen shows the text: that screen, or
  // nothing (with the failure reported) when it never came.
  std::optional<std::string> waitFor(const std::string& text) {
    std::string shown;
    for (int i = 0; i < 250; ++i) {
      shown = screen();
      if (shown.find(text) != std::string::npos) return shown;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the screen never showed \"" << text << "\":\n" << shown;
    return std::nullopt;
  }

  // Waits (up to five seconds) for a file the pane's script writes.
  std::optional<std::string> waitForFile(const std::string& name) {
    for (int i = 0; i < 250; ++i) {
      if (auto bytes = readFile(dir_ + "/" + name); bytes && !bytes->empty()) return bytes;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

 private:
  std::string tmux(const std::string& args) const { return "tmux -S " + quote(socket_) + " " + args; }
  std::string dir_;
  std::string socket_;
};

// The script run in the pane: the terminal's settings before and after, and
// kelmet's exit status.
const std::string kScript = "stty -g > before; " + quote(kKelmet) +
                            " anketa.txt; echo $? > status; stty -g > after; echo AFTER-KELMET";

class TerminalEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
    if (!fs::exists(kKelmet)) GTEST_SKIP() << "kelmet is not built";
    fs::copy_file(kSamples + "/anketa.txt", h.dir + "/anketa.txt");
    fs::copy_file(kSamples + "/anketa.kmt", h.dir + "/anketa.kmt");
    original = *readFile(h.dir + "/anketa.txt");
  }
  EditorHarness h;  // only for its temporary folder
  std::string original;
};

TEST_F(TerminalEndToEnd, TypeMoveSaveAndLeave) {
  TmuxPane pane(h.dir);
  pane.start(kScript);
  auto shown = pane.waitFor("АНКЕТА");
  ASSERT_TRUE(shown);
  std::string screen = *shown;
  EXPECT_NE(screen.find("anketa.txt"), std::string::npos) << screen;
  EXPECT_NE(screen.find("4:10"), std::string::npos) << screen;  // the first field
  EXPECT_NE(screen.find("Esc-Выход"), std::string::npos) << screen;

  pane.text("Петров");
  ASSERT_TRUE(shown = pane.waitFor("4:16"));
  screen = *shown;
  EXPECT_NE(screen.find("F2-Запись"), std::string::npos) << screen;
  pane.keys("Left Left Left Left Left Left Right Right");
  ASSERT_TRUE(shown = pane.waitFor("4:12"));
  screen = *shown;
  EXPECT_NE(screen.find("Фамилия: Петров"), std::string::npos) << screen;

  pane.keys("F2");
  for (int i = 0; i < 250 && screen.find("F2-Запись") != std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    screen = pane.screen();
  }
  EXPECT_EQ(screen.find("F2-Запись"), std::string::npos) << screen;

  pane.keys("Escape");
  EXPECT_EQ(pane.waitForFile("status"), "27\n");  // saved, so Esc leaves at once
  ASSERT_TRUE(shown = pane.waitFor("AFTER-KELMET"));
  EXPECT_EQ(shown->find("АНКЕТА"), std::string::npos) << "the user's screen is back:\n" << *shown;
  EXPECT_EQ(readFile(h.dir + "/before"), pane.waitForFile("after"));

  // The surname went into the bounded field, which kept its width.
  std::string expected = original;
  const std::string field = "\x94\xa0\xac\xa8\xab\xa8\xef: ";  // "Фамилия: "
  const std::size_t at = expected.find(field) + field.size();
  expected.replace(at, 6, cp866("Петров"));
  EXPECT_EQ(readFile(h.dir + "/anketa.txt"), expected);
  EXPECT_EQ(readFile(h.dir + "/anketa.kmt"), readFile(kSamples + "/anketa.kmt"));
}

TEST_F(TerminalEndToEnd, CtrlCEndsAtOnceWithoutSavingAndRestoresTheTerminal) {
  TmuxPane pane(h.dir);
  pane.start(kScript);
  ASSERT_TRUE(pane.waitFor("АНКЕТА"));
  pane.text("abc");
  ASSERT_TRUE(pane.waitFor("F2-Запись"));
  pane.keys("C-c");
  const auto status = pane.waitForFile("status");
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(*status, "0\n");
  EXPECT_NE(*status, "27\n");
  const auto screen = pane.waitFor("AFTER-KELMET");
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->find("АНКЕТА"), std::string::npos) << *screen;
  EXPECT_EQ(readFile(h.dir + "/before"), pane.waitForFile("after"));
  EXPECT_EQ(readFile(h.dir + "/anketa.txt"), original);
  EXPECT_FALSE(fs::exists(h.dir + "/KMT1.ABR"));
}

// Closing the terminal under a modified form: the emergency dump keeps the work.
TEST_F(TerminalEndToEnd, HangupDumpsTheModifiedForm) {
  TmuxPane pane(h.dir);
  pane.start(kScript);
  ASSERT_TRUE(pane.waitFor("АНКЕТА"));
  pane.text("abc");
  ASSERT_TRUE(pane.waitFor("F2-Запись"));
  pane.kill();
  const auto dump = pane.waitForFile("KMT1.ABR");
  ASSERT_TRUE(dump.has_value());
  std::string expected = original;
  const std::string field = "\x94\xa0\xac\xa8\xab\xa8\xef: ";  // "Фамилия: "
  expected.replace(expected.find(field) + field.size(), 3, "abc");
  EXPECT_EQ(*dump, expected);
  EXPECT_EQ(readFile(h.dir + "/anketa.txt"), original);
}

}  // namespace
}  // namespace kelmet::testing
