// The built kelmet in a real terminal: tmux runs it at 80x25 on a copy of the
// bundled sample form (see tests/support/tmux_pane.h).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/editor_harness.h"
#include "tests/support/tmux_pane.h"

namespace kelmet::testing {
namespace {

namespace fs = std::filesystem;

const std::string kKelmet = std::string(KELMET_BINARY_DIR) + "/kelmet/kelmet";
const std::string kSamples = std::string(KELMET_SOURCE_DIR) + "/samples";

// The script run in the pane: the terminal's settings before and after, and
// kelmet's exit status.
const std::string kScript = "stty -g > before; " + shellQuote(kKelmet) +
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
