// What motions do besides moving the cursor: the selecting flag cleared by header
// cells, the re-anchoring of Home and End, and the window following the cursor.
#include <gtest/gtest.h>

#include "kelmet/commands/editing.h"
#include "kelmet/commands/motion.h"
#include "tests/support/invariants.h"
#include "tests/support/key_driver.h"

namespace kelmet::testing {
namespace {

class MotionEffects : public ::testing::Test, public Editor {};

TEST_F(MotionEffects, ShiftMotionAcrossHeaderStopsSelecting) {
  build({{"abcde", "11330", 0}, {"hhhxx", "33300", 0}});
  at(1, 0);
  key(rightCommand, true);
  EXPECT_EQ(state.document.cursorColumn, 1);
  EXPECT_TRUE(state.document.selecting);
  key(rightCommand, true);
  EXPECT_EQ(state.document.cursorColumn, 4);
  EXPECT_FALSE(state.document.selecting);
  // Down scans the header cells at the start of line 2 before reaching column 4.
  key(downCommand, true);
  EXPECT_EQ(state.document.cursorLine, 2);
  EXPECT_EQ(state.document.cursorColumn, 4);
  EXPECT_FALSE(state.document.selecting);
  // In layout mode nothing is a header to the motions.
  state.document.layoutMode = true;
  key(homeCommand, true);
  key(rightCommand, true);
  EXPECT_TRUE(state.document.selecting);
}

TEST_F(MotionEffects, HomeAndEndReanchorAfterJumpingAHeader) {
  build({{"aa::bbb", "1133000", 0}});
  at(1, 7);
  key(endCommand, true);  // stays at the end; the next key continues a selection
  key(homeCommand, true);
  EXPECT_EQ(state.document.cursorColumn, 0);
  EXPECT_EQ(state.document.prevCursorColumn, 2);  // the cell the jump landed on, plus one
  EXPECT_FALSE(state.document.wasSelecting);
  EXPECT_TRUE(state.document.selecting);

  key(endCommand, true);
  EXPECT_EQ(state.document.cursorColumn, 7);
  EXPECT_EQ(state.document.prevCursorColumn, 4);
  EXPECT_FALSE(state.document.wasSelecting);

  // Without selecting, nothing is re-anchored.
  at(1, 7);
  key(homeCommand);
  EXPECT_EQ(state.document.cursorColumn, 0);
  EXPECT_EQ(state.document.prevCursorColumn, 7);
  EXPECT_EQ(console.tones, 0);
}

TEST_F(MotionEffects, WindowFollowsSidewaysAndOnlyThenRedraws) {
  build({{std::string(100, 'x'), std::string(100, '0'), 0}});
  state.document.layoutMode = true;
  at(1, 78);
  state.view.refreshRows = 1;
  key(rightCommand);
  EXPECT_EQ(state.view.leftColumn, 0);
  EXPECT_EQ(state.view.refreshRows, 1);  // inside the window: no redraw request
  key(rightCommand);
  EXPECT_EQ(state.document.cursorColumn, 80);
  EXPECT_EQ(state.view.leftColumn, 1);
  EXPECT_EQ(state.view.refreshRows, 25);
  key(homeCommand);
  EXPECT_EQ(state.view.leftColumn, 0);
}

TEST_F(MotionEffects, DownAtBottomRowScrollsByOneUpAtTopRowByOne) {
  build(std::vector<FormLine>(40, FormLine{"abc", "000", 0}));
  at(23, 1);
  state.view.refreshRows = 1;
  key(downCommand);
  EXPECT_EQ(state.document.cursorLine, 24);
  EXPECT_EQ(state.view.cursorRow, 24);
  EXPECT_EQ(state.view.topLineHead, lineHeadAt(state.document, 2));
  EXPECT_EQ(state.view.refreshRows, 25);

  at(5, 1, 5);
  key(upCommand);
  EXPECT_EQ(state.document.cursorLine, 4);
  EXPECT_EQ(state.view.cursorRow, 2);
  EXPECT_EQ(state.view.topLineHead, lineHeadAt(state.document, 4));
}

TEST_F(MotionEffects, RefusalRestoresLineAndColumnAfterALongScan) {
  // Ctrl-Home starts its scan at column -1 of line 1; with no open position in
  // the form the cursor must come back whole, not at column -1.
  build({{"HH", "22", 2}, {"HHH", "222", 2}, {"HHHH", "2222", 2}});
  at(3, 2);
  key(ctrlHomeCommand);
  EXPECT_EQ(state.document.cursorLine, 3);
  EXPECT_EQ(state.document.cursorColumn, 2);
  key(ctrlEndCommand);
  key(tabCommand);
  key(shiftTabCommand);
  EXPECT_EQ(state.document.cursorLine, 3);
  EXPECT_EQ(state.document.cursorColumn, 2);
  EXPECT_EQ(console.tones, 4);
}

}  // namespace
}  // namespace kelmet::testing

namespace kelmet::testing {
namespace {

// Ctrl-End keeps the last line's head once it has found it; lines added and
// removed at the end of the form must move it along.
TEST(CtrlEnd, FindsTheLastLineAfterLinesAreAddedAndRemovedAtTheEnd) {
  Editor e;
  e.build({{"one", "", 0}, {"two", "", 0}, {"three", "", 0}}, true);
  e.key(ctrlEndCommand);
  ASSERT_EQ(e.state.document.cursorLine, 3);
  e.key(endCommand);
  e.key(enterCommand);  // a new, empty last line
  e.at(1, 0);
  e.key(ctrlEndCommand);
  EXPECT_EQ(e.state.document.cursorLine, 4);
  EXPECT_TRUE(checkInvariants(e.state));
  e.key(upCommand);
  e.key(deleteLineCommand);  // line 3 goes: "" joins up, line 3 is the last
  e.at(1, 0);
  e.key(ctrlEndCommand);
  EXPECT_EQ(e.state.document.cursorLine, 3);
  EXPECT_EQ(e.state.document.lineCount, 3);
  EXPECT_TRUE(checkInvariants(e.state));
  EXPECT_EQ(e.console.tones, 0);
}

}  // namespace
}  // namespace kelmet::testing
