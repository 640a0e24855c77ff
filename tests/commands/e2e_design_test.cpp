// A whole session through the editor's main loop and the form files: design a
// small form in layout mode, fill it in fill mode, cut, copy and paste, search
// and replace, save, and reopen the saved files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelmet/io/key_code.h"
#include "tests/support/editor_harness.h"
#include "tests/support/invariants.h"

namespace kelmet::testing {
namespace {

using namespace keys;

TEST(DesignSession, DesignFillEditSaveAndReopen) {
  EditorHarness h;
  h.writeForm({{"", "", 0}});
  ASSERT_FALSE(h.start());

  // Layout mode: three labels on three lines, each selected with Shift+Left
  // (from the line's end back to column 0) and marked as header with F7.
  h.console.press(kF6);
  h.console.type("Name:");
  h.console.press(kEnter);
  h.console.type("Age:");
  h.console.press(kEnter);
  h.console.type("City:");
  ASSERT_FALSE(h.resume());
  EXPECT_TRUE(h.state.document.layoutMode);
  for (int line = 3; line >= 1; --line) {
    h.console.press(kEnd);
    for (int i = 0; i < 5; ++i) h.console.press(kShiftLeft);
    h.console.press(kF7);
    if (line > 1) h.console.press(kUp);
  }
  ASSERT_FALSE(h.resume());
  EXPECT_EQ(readForm(h.state), (std::vector<FormLine>{
                                   {"Name:", "33333", 0}, {"Age:", "3333", 0}, {"City:", "33333", 0}}))
      << describe(readForm(h.state));
  EXPECT_TRUE(checkInvariants(h.state));

  // A column of its own after "Age:": F8 on two free columns makes them the
  // field's first places (already of the column kind: nothing changes), and F7
  // on the column after them closes the field with a header space.
  h.console.press({kDown, kEnd, kRight, kRight, kF7});
  ASSERT_FALSE(h.resume());
  EXPECT_EQ(readForm(h.state)[1], (FormLine{"Age:   ", "3333113", 0}));

  // Fill mode: F6 from the header goes to the next field; fill the three fields.
  h.console.press({kCtrlHome, kHome, kF6});
  ASSERT_FALSE(h.resume());
  EXPECT_FALSE(h.state.document.layoutMode);
  EXPECT_EQ(h.state.document.cursorLine, 1);
  EXPECT_EQ(h.state.document.cursorColumn, 5);
  h.console.type("Ivan");
  h.console.press(kEnter);
  h.console.type("42");
  h.console.press(kEnter);
  h.console.type("Omsk");
  ASSERT_FALSE(h.resume());
  EXPECT_EQ(readForm(h.state), (std::vector<FormLine>{{"Name:Ivan", "333330000", 0},
                                                      {"Age:42 ", "3333113", 0},
                                                      {"City:Omsk", "333330000", 0}}))
      << describe(readForm(h.state));

  // Cut "Omsk" (Shift+Home selects back to the field's start), paste it back;
  // copy "Ivan" and paste the copy behind it.
  h.console.press({kShiftHome, kShiftDel});
  ASSERT_FALSE(h.resume());
  EXPECT_EQ(readForm(h.state)[2].text, "City:");
  h.console.press(kShiftIns);
  h.console.press({kCtrlHome, kShiftEnd, kCtrlIns, kEnd, kShiftIns});
  ASSERT_FALSE(h.resume());
  EXPECT_EQ(readForm(h.state)[0].text, "Name:IvanIvan");
  EXPECT_EQ(readForm(h.state)[2].text, "City:Omsk");
  EXPECT_TRUE(checkInvariants(h.state));

  // Replace every "Ivan" from the start by "Petr"; header text is never matched.
  h.console.press({kCtrlHome, kHome, kF3});
  h.console.type("Ivan");
  h.console.press(kDown);
  h.console.type("Petr");
  h.console.press(kF4);
  ASSERT_FALSE(h.resume());
  EXPECT_EQ(h.console.tones, 1);  // the failed last search
  EXPECT_EQ(readForm(h.state)[0].text, "Name:PetrPetr");

  h.console.press(kF2);
  h.console.press(kEsc);
  EXPECT_EQ(h.resume(), 27);
  EXPECT_EQ(readFile(h.textPath), std::string("Name:PetrPetr\r\nAge:42 \r\nCity:Omsk"));
  const std::vector<FormLine> saved{
      {"Name:PetrPetr", "3333300000000", 0}, {"Age:42 ", "3333113", 0}, {"City:Omsk", "333330000", 0}};
  EXPECT_EQ(readFile(h.attributePath), formAttributes(saved));

  // Reopened, the form is the same and the window shows it.
  EditorHarness again;
  writeFile(again.textPath, *readFile(h.textPath));
  writeFile(again.attributePath, *readFile(h.attributePath));
  ASSERT_FALSE(again.start());
  EXPECT_EQ(readForm(again.state), saved);
  EXPECT_EQ(again.console.rowText(2).substr(0, 13), "Name:PetrPetr");
  EXPECT_EQ(again.console.rowText(3).substr(0, 7), "Age:42 ");
  EXPECT_EQ(again.console.rowText(4).substr(0, 9), "City:Omsk");
}

}  // namespace
}  // namespace kelmet::testing
