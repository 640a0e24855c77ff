// Undo and redo in a real terminal: tmux runs the built kelmet on a copy of the
// bundled sample form; Ctrl-Y deletes a line in layout mode, Alt+Backspace (Esc
// DEL from the terminal) brings it back, F4 deletes it again.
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

// Waits (up to five seconds) until the screen no longer shows the text.
bool waitGone(TmuxPane& pane, const std::string& text) {
  for (int i = 0; i < 250; ++i) {
    if (pane.screen().find(text) == std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ADD_FAILURE() << "still shown: " << text << "\n" << pane.screen();
  return false;
}

TEST(UndoEndToEnd, CtrlYUndoneAndRedone) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  if (!fs::exists(kKelmet)) GTEST_SKIP() << "kelmet is not built";
  EditorHarness h;  // only for its temporary folder
  fs::copy_file(kSamples + "/anketa.txt", h.dir + "/anketa.txt");
  fs::copy_file(kSamples + "/anketa.kmt", h.dir + "/anketa.kmt");
  const std::string original = *readFile(h.dir + "/anketa.txt");

  TmuxPane pane(h.dir);
  pane.start(shellQuote(kKelmet) + " anketa.txt; echo $? > status");
  ASSERT_TRUE(pane.waitFor("Фамилия:"));
  pane.keys("F6");
  ASSERT_TRUE(pane.waitFor("F7-Заголовок"));
  pane.keys("C-y");  // the cursor is on the surname line (4:10)
  ASSERT_TRUE(waitGone(pane, "Фамилия:"));
  ASSERT_TRUE(pane.waitFor("F2-Запись"));

  pane.keys("M-BSpace");
  auto shown = pane.waitFor("Фамилия:");
  ASSERT_TRUE(shown);
  EXPECT_NE(shown->find("4:10"), std::string::npos) << *shown;  // the cursor from before Ctrl-Y
  ASSERT_TRUE(waitGone(pane, "F2-Запись"));  // back to the form as loaded

  pane.keys("F4");
  ASSERT_TRUE(waitGone(pane, "Фамилия:"));
  ASSERT_TRUE(pane.waitFor("Отчество:"));
  ASSERT_TRUE(pane.waitFor("F2-Запись"));

  pane.keys("Escape");
  ASSERT_TRUE(pane.waitFor("F9"));
  pane.keys("F9");
  EXPECT_EQ(pane.waitForFile("status"), "0\n");
  EXPECT_EQ(readFile(h.dir + "/anketa.txt"), original);
}

}  // namespace
}  // namespace kelmet::testing
