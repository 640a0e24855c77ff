// The built kelmet in a real terminal (tmux at 80x25): the sample questionnaire
// filled field to field with Tab and Enter, and a line laid out in layout mode.
// The same keys then run through the scripted console on the same form, and the
// files both runs saved must be equal.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kelmet/io/key_code.h"
#include "tests/support/editor_harness.h"
#include "tests/support/tmux_pane.h"

namespace kelmet::testing {
namespace {

namespace fs = std::filesystem;

const std::string kKelmet = std::string(KELMET_BINARY_DIR) + "/kelmet/kelmet";
const std::string kSamples = std::string(KELMET_SOURCE_DIR) + "/samples";

// One step of a session: a tmux key name or literal text, the scripted console's
// keys for it, and what the screen shows once the editor has taken it.
struct Step {
  std::string tmuxKeys;  // empty: text is typed
  std::string text;      // UTF-8
  std::vector<KeyCode> scripted;
  std::string shows;
};

class EditingEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
    if (!fs::exists(kKelmet)) GTEST_SKIP() << "kelmet is not built";
    for (EditorHarness* h : {&terminal, &scripted}) {
      fs::copy_file(kSamples + "/anketa.txt", h->dir + "/anketa.txt");
      fs::copy_file(kSamples + "/anketa.kmt", h->dir + "/anketa.kmt");
    }
  }

  // Runs the steps in tmux, then F2 and Esc; then the same keys on the scripted
  // console; both must end with status 27 and the same saved files.
  void runBoth(const std::vector<Step>& steps) {
    {
      // The pane stays after kelmet ends, so that its exit status can be read.
      TmuxPane pane(terminal.dir);
      pane.start(shellQuote(kKelmet) + " anketa.txt; echo $? > status");
      pane.waitFor("АНКЕТА");
      for (const Step& step : steps) {
        if (step.tmuxKeys.empty())
          pane.text(step.text);
        else
          pane.keys(step.tmuxKeys);
        if (!step.shows.empty()) pane.waitFor(step.shows);
      }
      pane.keys("F2");
      pane.waitFor("Esc-");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      pane.keys("Escape");
      EXPECT_EQ(pane.waitForFile("status"), "27\n") << pane.screen();
    }
    for (const Step& step : steps) {
      if (step.tmuxKeys.empty())
        scripted.console.type(cp866(step.text));
      else
        for (KeyCode key : step.scripted) scripted.console.press(key);
    }
    scripted.console.press({keys::kF2, keys::kEsc});
    EXPECT_EQ(scripted.start(std::string("anketa.txt")), 27);
    EXPECT_EQ(readFile(terminal.dir + "/anketa.txt"), readFile(scripted.dir + "/anketa.txt"));
    EXPECT_EQ(readFile(terminal.dir + "/anketa.kmt"), readFile(scripted.dir + "/anketa.kmt"));
  }

  EditorHarness terminal;  // only for its temporary folder
  EditorHarness scripted;
};

TEST_F(EditingEndToEnd, FillFieldToFieldWithTabAndEnter) {
  // The info line shows line:column, the column counted from 1.
  runBoth({
      {"", "Петров", {}, "4:16"},
      {"Tab", "", {keys::kTab}, "4:45"},  // the "Имя" field on the same line
      {"", "Иван", {}, "4:49"},
      {"Enter", "", {keys::kEnter}, "5:11"},  // the next line's field
      {"", "Сергеевич", {}, "5:20"},
      {"Enter", "", {keys::kEnter}, "6:16"},
      // A full two-cell field moves on over the "." to the next one by itself.
      {"", "01", {}, "6:19"},
      {"", "02", {}, "6:22"},
      {"", "1990", {}, "Дата рождения: 01.02.1990 г."},
      {"Enter", "", {keys::kEnter}, "7:12"},
  });
  const std::string text = *readFile(terminal.dir + "/anketa.txt");
  // The surname's field is bounded: it kept its width, and "Имя" its column.
  EXPECT_NE(text.find(cp866("Фамилия: Петров" + std::string(22, ' ') + "  Имя: Иван")), std::string::npos);
  EXPECT_NE(text.find(cp866("Отчество: Сергеевич")), std::string::npos);
  EXPECT_NE(text.find(cp866("Дата рождения: 01.02.1990 г.")), std::string::npos);
}

TEST_F(EditingEndToEnd, LayOutALineInLayoutMode) {
  // On the empty line 3: type a label and a value, mark the value as a field with
  // Shift+Left and F8, and split a new empty line off behind it with Enter.
  runBoth({
      {"F6", "", {keys::kF6}, ""},
      {"Up", "", {keys::kUp}, "3:10"},
      {"Home", "", {keys::kHome}, "3:1"},
      {"", "Группа: 12345", {}, "3:14"},
      {"S-Left S-Left S-Left S-Left S-Left", "",
       {keys::kShiftLeft, keys::kShiftLeft, keys::kShiftLeft, keys::kShiftLeft, keys::kShiftLeft}, "3:9"},
      {"F8", "", {keys::kF8}, ""},
      {"End", "", {keys::kEnd}, "3:14"},
      {"Enter", "", {keys::kEnter}, "4:1"},
      {"F6", "", {keys::kF6}, ""},
  });
  const std::string text = *readFile(terminal.dir + "/anketa.txt");
  EXPECT_NE(text.find(cp866("квалификации\r\nГруппа: 12345\r\n\r\nФамилия")), std::string::npos);
  // The label stays a header, the value became a field closed by the line's end.
  const auto lines = readForm(scripted.state);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[2], (FormLine{cp866("Группа: 12345"), "3333333311111", 2}));
  EXPECT_EQ(lines[3], (FormLine{"", "", 2}));
}

}  // namespace
}  // namespace kelmet::testing
