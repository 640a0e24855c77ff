// Backspace, Del, Enter in layout mode and Ctrl-Y as a table: a form, a mode, a
// start position and one key; the form, cursor, beeps and counters after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelmet/commands/editing.h"
#include "tests/support/key_case.h"

namespace kelmet::testing {
namespace {

// Only the last line has 2 as its end kind, so the rows built on this form show which line's end
// survives. CtrlYEmptiesLastLine, for example, leaves an empty third line that still ends in 2.
const std::vector<FormLine> kThree = {{"first", "00000", 0}, {"mid", "000", 0}, {"last", "1111", 2}};

// Positions are {line, column}, the line counted from 1 and the column from 0; the flag before
// them is layout mode, and an empty form after the key stands for "unchanged". In
// DelClosesBoundedFieldUp the x at column 4 goes, y and z move left and a space fills column 6, so
// "!!" stays at column 7. A run that reaches the line's end has nothing to hold in place, and the
// line gets shorter instead.
const KeyCase kCases[] = {
    // Del.
    {"DelClosesBoundedFieldUp", {{"ab:wxyz!!", "333111122", 2}}, false, {1, 4}, {deleteCommand},
     {{"ab:wyz !!", "333111122", 2}}, {1, 4}, 0},
    {"DelClosesBoundedFieldUpInLayoutMode", {{"ab:wxyz!!", "333111122", 2}}, true, {1, 3}, {deleteCommand},
     {{"ab:xyz !!", "333111122", 2}}, {1, 3}, 0},
    {"DelInLastRunShortensLine", {{"ab:xyz", "333000", 0}}, false, {1, 4}, {deleteCommand}, {{"ab:xz", "33300", 0}},
     {1, 4}, 0},
    {"DelAtLineEndDoesNothing", {{"abc", "000", 0}, {"d", "0", 0}}, true, {1, 3}, {deleteCommand}, {}, {1, 3}, 0},
    // Backspace.
    {"BackspaceDeletesLeftCell", {{"abc", "000", 0}}, false, {1, 2}, {backspaceCommand}, {{"ac", "00", 0}}, {1, 1}, 0},
    {"BackspaceAtColumnZeroLayoutDeletesUnderCursor", {{"abc", "000", 0}}, true, {1, 0}, {backspaceCommand},
     {{"bc", "00", 0}}, {1, 0}, 0},
    {"BackspaceAtColumnZeroFillBeepsAndDeletes", {{"abc", "000", 0}}, false, {1, 0}, {backspaceCommand},
     {{"bc", "00", 0}}, {1, 0}, 1},
    {"BackspaceFirstFieldCellAfterLabelBeepsAndDeletes", {{"Ab:xyz", "333000", 0}}, false, {1, 3}, {backspaceCommand},
     {{"Ab:yz", "33300", 0}}, {1, 3}, 1},
    {"BackspaceOverHeaderClosesEarlierField", {{"ab::cd", "113300", 0}}, false, {1, 4}, {backspaceCommand},
     {{"a ::cd", "113300", 0}}, {1, 1}, 0},
    {"BackspacePastLineEndOnlyMoves", {{"abc", "000", 0}}, false, {1, 5}, {backspaceCommand}, {}, {1, 4}, 0},
    {"BackspaceOntoLineEndDeletesNothing", {{"abc", "000", 0}}, true, {1, 4}, {backspaceCommand}, {}, {1, 3}, 0},
    // Enter in layout mode.
    {"EnterSplitsInsideBoundedHeaderRun", {{"Name:__", "3333300", 0}}, true, {1, 2}, {enterCommand},
     {{"Na", "22", 2}, {"me:__", "33300", 0}}, {2, 0}, 0},
    {"EnterAtColumnZero", {{"abc", "000", 0}}, true, {1, 0}, {enterCommand}, {{"", "", 0}, {"abc", "000", 0}}, {2, 0},
     0},
    {"EnterPastLineEndPads", {{"abc", "111", 2}}, true, {1, 5}, {enterCommand}, {{"abc  ", "11122", 2}, {"", "", 2}},
     {2, 0}, 0},
    {"EnterSplitsMiddleLine", kThree, true, {2, 1}, {enterCommand},
     {kThree[0], {"m", "0", 0}, {"id", "00", 0}, kThree[2]}, {3, 0}, 0},
    // Ctrl-Y.
    {"CtrlYDeletesMiddleLine", kThree, true, {2, 2}, {deleteLineCommand}, {kThree[0], kThree[2]}, {2, 0}, 0},
    {"CtrlYDeletesEmptyLine", {{"a", "0", 0}, {"", "", 2}, {"c", "0", 0}}, true, {2, 0}, {deleteLineCommand},
     {{"a", "0", 0}, {"c", "0", 0}}, {2, 0}, 0},
    {"CtrlYEmptiesLastLine", kThree, true, {3, 3}, {deleteLineCommand}, {kThree[0], kThree[1], {"", "", 2}}, {3, 0}, 0},
    {"CtrlYInFillModeDoesNothing", kThree, false, {2, 2}, {deleteLineCommand}, {}, {2, 2}, 0},
};

class EditingCommands : public ::testing::TestWithParam<KeyCase> {};

TEST_P(EditingCommands, ChangeTheFormAsExpected) {
  const KeyCase& c = GetParam();
  Editor e;
  runKeyCase(e, c);
  // A change is marked and redraws the window.
  if (!c.after.empty()) {
    // Rows with an empty form after the key, such as DelAtLineEndDoesNothing, skip both checks.
    EXPECT_TRUE(e.state.document.modified);
    EXPECT_EQ(e.state.view.refreshRows, kFullRedraw);
  }
}

// The row names become the test names, so each must be unique and made of characters GoogleTest
// accepts there.
INSTANTIATE_TEST_SUITE_P(Keys, EditingCommands, ::testing::ValuesIn(kCases), keyCaseName);

// Enter on the window's bottom row: the new line scrolls the window by one.
TEST(EditingWindow, EnterOnBottomRowScrollsByOne) {
  Editor e;
  // Thirty lines are more than the window holds, so there is something to scroll to.
  e.build(std::vector<FormLine>(30, FormLine{"abc", "000", 0}), true);
  e.at(23, 1);
  e.key(enterCommand);
  EXPECT_EQ(e.state.document.cursorLine, 24);
  EXPECT_EQ(e.state.view.cursorRow, 24);
  EXPECT_EQ(e.state.view.topLineHead, lineHeadAt(e.state.document, 2));
  EXPECT_EQ(e.state.view.leftColumn, 0);
}

// Enter splits at column 200 with the window scrolled right: the new line starts
// at column 0 of an unscrolled window.
TEST(EditingWindow, EnterResetsSidewaysScroll) {
  Editor e;
  e.build({{std::string(300, 'x'), std::string(300, '0'), 0}}, true);
  e.at(1, 200);
  // Column 200 sits on the last of 80 screen columns: 200 - 79 = 121. Without this scroll the
  // check for 0 after Enter would prove nothing, so the test stops here if it is missing.
  ASSERT_EQ(e.state.view.leftColumn, 121);
  e.key(enterCommand);
  EXPECT_EQ(e.state.view.leftColumn, 0);
  EXPECT_EQ(e.state.document.cursorColumn, 0);
  const auto lines = readForm(e.state);
  // Stops the test before the indexing below if the line was not split.
  ASSERT_EQ(lines.size(), 2u);
  // The 300 characters divide at the cursor: columns 0 to 199 stay, and the one at column 200
  // starts the new line.
  EXPECT_EQ(lines[0].text.size(), 200u);
  EXPECT_EQ(lines[1].text.size(), 100u);
}

}  // namespace
}  // namespace kelmet::testing
