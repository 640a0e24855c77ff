// The built kelmet in a real terminal (tmux at 80x25): a form designed from an
// empty file with F6, typed labels, Shift+arrow selections and F7/F8, then
// filled, cut and pasted, searched and replaced, saved, and opened again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/editor_harness.h"
#include "tests/support/tmux_pane.h"

namespace kelmet::testing {
namespace {

namespace fs = std::filesystem;

const std::string kKelmet = std::string(KELMET_BINARY_DIR) + "/kelmet/kelmet";

// The info line's line:column field, as the editor shows it.
std::string position(int line, int column) { return std::to_string(line) + ":" + std::to_string(column); }

TEST(TerminalDesign, DesignFillEditSaveAndReopen) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  if (!fs::exists(kKelmet)) GTEST_SKIP() << "kelmet is not built";
  EditorHarness h;  // for its temporary folder
  writeFile(h.dir + "/form.txt", "");
  TmuxPane pane(h.dir);
  pane.start(shellQuote(kKelmet) + " form.txt; echo $? > status");
  pane.waitFor("Esc-Выход");

  // Layout mode: two labels, each selected back to column 0 with Shift+Left and
  // marked with F7; a header space closes the age field after two columns.
  pane.keys("F6");
  pane.waitFor("F7-Заголовок  F8-Графа");
  pane.text("Name:");
  pane.keys("Enter");
  pane.text("Age:");
  pane.waitFor(position(2, 5));
  pane.keys("S-Left S-Left S-Left S-Left F7");
  pane.keys("End Right Right F7");  // column 6 becomes a header space
  pane.keys("Up End S-Left S-Left S-Left S-Left S-Left F7");
  pane.waitFor(position(1, 1));

  // Fill mode: F6 from the label goes to the field after it.
  pane.keys("F6");
  auto screen = pane.waitFor(position(1, 6));
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->find("F7-Заголовок"), std::string::npos) << *screen;
  pane.text("Ivan");
  pane.keys("Enter");
  pane.text("42");
  pane.waitFor("Age:42");

  // Cut "42" (Shift+Home back to the field's start), paste it back; copy "Ivan"
  // with Ctrl+Ins and paste the copy behind it.
  pane.keys("S-Home S-DC");
  ASSERT_TRUE(screen = pane.waitFor(position(2, 5)));
  EXPECT_EQ(screen->find("Age:42"), std::string::npos) << *screen;
  pane.keys("S-IC");
  pane.waitFor("Age:42");
  pane.keys("Up Home S-End C-IC End S-IC");
  pane.waitFor("Name:IvanIvan");

  // Replace every "Ivan" after the cursor by "Petr".
  pane.keys("Home F3");
  pane.waitFor("F3-Поиск");
  pane.text("Ivan");
  pane.keys("Down");
  pane.text("Petr");
  pane.keys("F4");
  pane.waitFor("Name:PetrPetr");

  pane.keys("F2");
  pane.keys("Escape");
  EXPECT_EQ(pane.waitForFile("status"), "27\n");
  EXPECT_EQ(readFile(h.dir + "/form.txt"), std::string("Name:PetrPetr\r\nAge:42 "));
  const std::vector<FormLine> saved{{"Name:PetrPetr", "3333300000000", 0}, {"Age:42 ", "3333113", 0}};
  EXPECT_EQ(readFile(h.dir + "/form.kmt"), formAttributes(saved));

  // Opened again, the form is shown as saved and the cursor is in its first field.
  TmuxPane again(h.dir);
  again.start(shellQuote(kKelmet) + " form.txt");
  ASSERT_TRUE(screen = again.waitFor("Name:PetrPetr"));
  EXPECT_NE(screen->find("Age:42"), std::string::npos) << *screen;
  EXPECT_NE(screen->find(position(1, 6)), std::string::npos) << *screen;
}

}  // namespace
}  // namespace kelmet::testing
