// The built kelmet in a real terminal: tmux runs it at 80x25 on a copy of the
// bundled sample form (see tests/support/tmux_pane.h).
#include <signal.h>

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
  EXPECT_NE(screen.find("F1 - помощь"), std::string::npos) << screen;  // until the first key
  EXPECT_NE(screen.find("4:10"), std::string::npos) << screen;  // the first field
  EXPECT_NE(screen.find("Esc-Выход"), std::string::npos) << screen;

  pane.text("Петров");
  ASSERT_TRUE(shown = pane.waitFor("4:16"));
  screen = *shown;
  EXPECT_NE(screen.find("anketa.txt"), std::string::npos) << screen;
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

// Ctrl+C ends at once; with unsaved changes it first writes the emergency dump,
// exactly as a hangup does, and says so; the form's own files stay as they were.
TEST_F(TerminalEndToEnd, CtrlCDumpsTheModifiedFormEndsAtOnceAndRestoresTheTerminal) {
  TmuxPane pane(h.dir);
  pane.start("stty -g > before; " + shellQuote(kKelmet) +
             " anketa.txt 2> errors; echo $? > status; stty -g > after; echo AFTER-KELMET");
  ASSERT_TRUE(pane.waitFor("АНКЕТА"));
  pane.text("abc");
  ASSERT_TRUE(pane.waitFor("F2-Запись"));
  pane.keys("C-c");
  EXPECT_EQ(pane.waitForFile("status"), "130\n");
  const auto screen = pane.waitFor("AFTER-KELMET");
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->find("АНКЕТА"), std::string::npos) << *screen;
  EXPECT_EQ(readFile(h.dir + "/before"), pane.waitForFile("after"));
  EXPECT_EQ(readFile(h.dir + "/anketa.txt"), original);
  std::string expected = original;
  const std::string field = "\x94\xa0\xac\xa8\xab\xa8\xef: ";  // "Фамилия: "
  expected.replace(expected.find(field) + field.size(), 3, "abc");
  EXPECT_EQ(readFile(h.dir + "/KMT1.ABR"), expected);
  EXPECT_EQ(readFile(h.dir + "/KMT2.ABR"), readFile(kSamples + "/anketa.kmt"));
  // Said on the error stream, where it stays once the terminal is given back.
  EXPECT_NE(readFile(h.dir + "/errors").value_or("").find("/KMT1.ABR"), std::string::npos);
}

// Ctrl+C on a form without changes ends at once and writes nothing.
TEST_F(TerminalEndToEnd, CtrlCOnAnUnchangedFormWritesNoDump) {
  TmuxPane pane(h.dir);
  pane.start(kScript);
  ASSERT_TRUE(pane.waitFor("АНКЕТА"));
  pane.keys("C-c");
  EXPECT_EQ(pane.waitForFile("status"), "130\n");
  ASSERT_TRUE(pane.waitFor("AFTER-KELMET"));
  EXPECT_EQ(readFile(h.dir + "/before"), pane.waitForFile("after"));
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

// A SIGINT sent from outside (kill -INT) ends the editor as SIGTERM does: the
// modified form is dumped first and the terminal given back; the end is the
// interrupt's, as after Ctrl+C.
TEST_F(TerminalEndToEnd, AnInterruptFromOutsideDumpsTheModifiedForm) {
  TmuxPane pane(h.dir);
  pane.start("stty -g > before; sh -c 'echo $$ > pid; exec " + shellQuote(kKelmet) +
             " anketa.txt' 2> errors; echo $? > status; stty -g > after; echo AFTER-KELMET");
  ASSERT_TRUE(pane.waitFor("АНКЕТА"));
  pane.text("abc");
  ASSERT_TRUE(pane.waitFor("F2-Запись"));
  const auto pid = pane.waitForFile("pid");
  ASSERT_TRUE(pid.has_value());
  ASSERT_EQ(::kill(static_cast<pid_t>(std::stol(*pid)), SIGINT), 0);
  EXPECT_EQ(pane.waitForFile("status"), "130\n");
  ASSERT_TRUE(pane.waitFor("AFTER-KELMET"));
  EXPECT_EQ(readFile(h.dir + "/before"), pane.waitForFile("after"));
  std::string expected = original;
  const std::string field = "\x94\xa0\xac\xa8\xab\xa8\xef: ";  // "Фамилия: "
  expected.replace(expected.find(field) + field.size(), 3, "abc");
  EXPECT_EQ(readFile(h.dir + "/KMT1.ABR"), expected);
  EXPECT_EQ(readFile(h.dir + "/anketa.txt"), original);
  EXPECT_NE(readFile(h.dir + "/errors").value_or("").find("/KMT1.ABR"), std::string::npos);
}

// A label and an open field, then a second line with a label and a field.
const std::vector<FormLine> kSmallForm = {{"Name:_____", "3333300000", 0}, {"Tel:__", "333300", 0}};

// A multi-line paste in a real terminal: its line ends act as Enter in the mode
// (the next line's field in fill mode, a split in layout mode), glyphs of control
// codes are typed, and the exit prompt never opens.
TEST_F(TerminalEndToEnd, AMultiLinePasteIsTypedWithItsLineEndsAsEnter) {
  struct {
    const char* name;
    const char* keysBefore;
    std::string paste;
    const char* shown;
    std::string saved;
  } cases[] = {
      {"fill mode", "", "Ivan\n42", "Tel:42", "Name:Ivan_____\r\nTel:42__"},
      {"layout mode", "F6", "x←↓♪\r\ny", "y_____", "Name:x\x1b\x19\x0d\r\ny_____\r\nTel:__"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorHarness form;
    form.writeForm(kSmallForm);
    TmuxPane pane(form.dir);
    pane.start(shellQuote(kKelmet) + " form.txt; echo $? > status");
    ASSERT_TRUE(pane.waitFor("Esc-"));
    if (*c.keysBefore) pane.keys(c.keysBefore);
    pane.paste(c.paste);
    auto screen = pane.waitFor(c.shown);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->find("F9-"), std::string::npos) << *screen;  // no exit prompt
    pane.keys("F2");
    pane.keys("Escape");
    EXPECT_EQ(pane.waitForFile("status"), "27\n");
    EXPECT_EQ(readFile(form.dir + "/form.txt"), c.saved);
  }
}

// A form named by a long path: the info line keeps the name's end in sight.
TEST_F(TerminalEndToEnd, ALongFileNameKeepsItsEndOnTheInfoLine) {
  const std::string folder = "a_folder_with_a_rather_long_name/and_another_one/forms";
  fs::create_directories(h.dir + "/" + folder);
  fs::copy_file(h.dir + "/anketa.txt", h.dir + "/" + folder + "/anketa.txt");
  TmuxPane pane(h.dir);
  pane.start(shellQuote(kKelmet) + " " + folder + "/anketa.txt");
  ASSERT_TRUE(pane.waitFor("АНКЕТА"));
  pane.text("x");
  const auto screen = pane.waitFor("F2-Запись");
  ASSERT_TRUE(screen);
  const std::string infoLine = screen->substr(0, screen->find('\n'));
  EXPECT_EQ(infoLine.find("..."), 1u) << infoLine;  // from cell 1 on
  EXPECT_NE(infoLine.find("forms/anketa.txt "), std::string::npos) << infoLine;
}

// F1 shows the help and any key returns to the unchanged form; mouse reporting
// (button events, SGR encoding) is on while the editor runs and off after it ends.
TEST_F(TerminalEndToEnd, HelpScreenAndTheTerminalModesOnAndOff) {
  TmuxPane pane(h.dir);
  pane.start(kScript);
  ASSERT_TRUE(pane.waitFor("АНКЕТА"));
  pane.keys("F9");  // does nothing but take the help hint away
  auto screen = pane.waitFor("anketa.txt");
  ASSERT_TRUE(screen);
  const std::string form = *screen;
  const std::string modes = "#{mouse_any_flag}#{mouse_button_flag}#{mouse_sgr_flag}";
  EXPECT_EQ(pane.format(modes), "111\n");
  pane.keys("F1");
  ASSERT_TRUE(screen = pane.waitFor("KELMET - "));
  EXPECT_EQ(screen->find("АНКЕТА"), std::string::npos) << *screen;
  pane.keys("Right");
  ASSERT_TRUE(screen = pane.waitFor("АНКЕТА"));
  EXPECT_EQ(*screen, form);
  pane.keys("Escape");
  EXPECT_EQ(pane.waitForFile("status"), "27\n");
  ASSERT_TRUE(pane.waitFor("AFTER-KELMET"));
  EXPECT_EQ(pane.format(modes), "000\n");
}

// Under GNU screen (STY set in its windows) the editor starts without mouse
// reporting, so that screen does not hold a lone Esc back: Esc leaves at once.
TEST_F(TerminalEndToEnd, UnderGnuScreenNoMouseReporting) {
  TmuxPane pane(h.dir);
  pane.start("export STY=12345.pts-0.host; " + kScript);
  ASSERT_TRUE(pane.waitFor("АНКЕТА"));
  EXPECT_EQ(pane.format("#{mouse_any_flag}#{mouse_button_flag}#{mouse_sgr_flag}"), "000\n");
  pane.keys("Escape");
  EXPECT_EQ(pane.waitForFile("status"), "27\n");
}

}  // namespace
}  // namespace kelmet::testing
