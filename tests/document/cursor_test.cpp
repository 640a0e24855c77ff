// The window following the cursor, and the four selection-mark adjustments.
#include <gtest/gtest.h>

#include "tests/document/document_fixture.h"

namespace kelmet::testing {
namespace {

// The window shows 80 columns. A cursor from leftColumn to leftColumn + 79 changes nothing;
// otherwise leftColumn becomes the cursor column less 79, but not below 0. With left 0, column 80
// gives 1 and column 500 gives 421. Leaving to the left follows the same rule: column 99 in a
// window starting at 100 gives 20, not 99.
TEST(FollowCursorHorizontally, JumpsSoTheCursorLandsInTheLastColumn) {
  struct Case {
    std::int32_t left, column, expectedLeft;
    bool redraw;
  };
  const Case cases[] = {
      {0, 79, 0, false}, {0, 0, 0, false}, {0, 80, 1, true}, {50, 10, 0, true}, {100, 99, 20, true}, {0, 500, 421, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "left " << c.left << " column " << c.column);
    EditorState state;
    state.view.leftColumn = c.left;
    state.document.cursorColumn = c.column;
    // A redraw request sets 25, so starting from 1 tells the two outcomes apart: 25 when the
    // window moved, the untouched 1 when it did not.
    state.view.refreshRows = 1;
    followCursorHorizontally(state);
    EXPECT_EQ(state.view.leftColumn, c.expectedLeft);
    EXPECT_EQ(state.view.refreshRows, c.redraw ? 25 : 1);
  }
}

TEST(FollowCursorVertically, KeepsScrollsOrPlacesAtTheBottom) {
  struct Case {
    std::int32_t topLine, cursorLine;
    bool placeAtBottom;
    std::int32_t expectedTop;  // line of topLineHead
    std::int16_t expectedRow;
    bool redraw;
  };
  const Case cases[] = {
      {1, 23, true, 1, 24, false},   // bottom row of the window: stays
      {1, 24, true, 2, 24, true},    // one below: the window moves by one line
      {10, 5, true, 1, 6, true},     // near the top: as low as the lines above allow
      {10, 5, false, 5, 2, true},    // to the top row
      {10, 40, false, 40, 2, true},  // below
      {10, 15, false, 10, 7, false}, // inside
      {30, 27, true, 5, 24, true},   // above the window, placed at the bottom
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "top " << c.topLine << " cursor line " << c.cursorLine
                                      << (c.placeAtBottom ? " at bottom" : ""));
    EditorState state;
    buildForm(state, std::vector<FormLine>(60, FormLine{}));
    // A line number and its head pointer must name the same line, for the window top as for the
    // cursor; both pairs are set by hand here.
    state.view.topLine = c.topLine;
    state.view.topLineHead = lineHeadAt(state.document, c.topLine);
    state.document.cursorLine = c.cursorLine;
    state.document.currentLineHead = lineHeadAt(state.document, c.cursorLine);
    state.view.refreshRows = 1;
    followCursorVertically(state, c.placeAtBottom);
    EXPECT_EQ(state.view.topLineHead, lineHeadAt(state.document, c.expectedTop));
    EXPECT_EQ(state.view.cursorRow, c.expectedRow);
    EXPECT_EQ(state.view.refreshRows, c.redraw ? 25 : 1);
  }
}

enum class Adjust { onLine, inField, split, join };

struct MarkCase {
  const char* name;
  Adjust adjust;
  int delta;
  // Exclusive bound, used for inField only: a mark moves when its column is right of the cursor
  // and below fieldEnd. Inserting with 8 takes 7 to 8 and leaves 8; deleting with 9 takes 8 to 7.
  std::int32_t fieldEnd;
  FormPosition cursor;
  FormPosition before;
  FormPosition after;
  friend void PrintTo(const MarkCase& c, std::ostream* out) { *out << c.name; }
};

class MarkAdjustment : public ::testing::TestWithParam<MarkCase> {};

TEST_P(MarkAdjustment, MovesTheMarkWithItsText) {
  const MarkCase& c = GetParam();
  EditorState state;
  state.document.cursorLine = c.cursor.line;
  state.document.cursorColumn = c.cursor.column;
  // The adjustments change the mark in place, so they get a copy of the constant case.
  FormPosition m = c.before;
  switch (c.adjust) {
    case Adjust::onLine: shiftMarksOnLine(state.document, m, c.delta); break;
    case Adjust::inField: shiftMarksInField(state.document, m, c.delta, c.fieldEnd); break;
    case Adjust::split: moveMarksAfterSplit(state.document, m); break;
    case Adjust::join: moveMarksAfterJoin(state.document, m); break;
  }
  EXPECT_EQ(m, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MarkAdjustment,
    ::testing::Values(
        MarkCase{"InsertKeepsAMarkAtTheCursor", Adjust::onLine, +1, 0, {5, 4}, {5, 4}, {5, 4}},
        MarkCase{"InsertMovesAMarkRightOfTheCursor", Adjust::onLine, +1, 0, {5, 4}, {5, 9}, {5, 10}},
        MarkCase{"DeleteMovesAMarkRightOfTheCursor", Adjust::onLine, -1, 0, {5, 4}, {5, 9}, {5, 8}},
        MarkCase{"OtherLineStays", Adjust::onLine, +1, 0, {5, 4}, {6, 9}, {6, 9}},
        MarkCase{"LeftOfTheCursorStays", Adjust::onLine, -1, 0, {5, 4}, {5, 3}, {5, 3}},
        MarkCase{"FieldInsertMovesAMarkInsideTheRun", Adjust::inField, +1, 8, {2, 4}, {2, 7}, {2, 8}},
        MarkCase{"FieldInsertKeepsTheFirstColumnAfterTheRun", Adjust::inField, +1, 8, {2, 4}, {2, 8}, {2, 8}},
        MarkCase{"FieldInsertKeepsAMarkAtTheCursor", Adjust::inField, +1, 8, {2, 4}, {2, 4}, {2, 4}},
        MarkCase{"FieldDeleteMovesTheFirstColumnAfterTheRun", Adjust::inField, -1, 9, {2, 4}, {2, 8}, {2, 7}},
        MarkCase{"FieldDeleteOtherLineStays", Adjust::inField, -1, 9, {3, 4}, {2, 8}, {2, 8}},
        MarkCase{"SplitMovesTheRestOfTheLineDown", Adjust::split, 0, 0, {3, 6}, {3, 10}, {4, 4}},
        MarkCase{"SplitKeepsAMarkAtTheSplitPoint", Adjust::split, 0, 0, {3, 6}, {3, 6}, {3, 6}},
        MarkCase{"SplitMovesLaterLinesDown", Adjust::split, 0, 0, {3, 6}, {7, 0}, {8, 0}},
        MarkCase{"SplitKeepsEarlierLines", Adjust::split, 0, 0, {3, 6}, {2, 50}, {2, 50}},
        MarkCase{"JoinMovesTheNextLineUp", Adjust::join, 0, 0, {3, 12}, {4, 2}, {3, 14}},
        MarkCase{"JoinPullsFreeColumnsBack", Adjust::join, 0, 0, {3, 12}, {3, 20}, {3, 12}},
        MarkCase{"JoinMovesLaterLinesUp", Adjust::join, 0, 0, {3, 12}, {9, 1}, {8, 1}},
        MarkCase{"JoinKeepsAMarkAtTheJoinColumn", Adjust::join, 0, 0, {3, 12}, {3, 12}, {3, 12}},
        MarkCase{"JoinKeepsEarlierColumns", Adjust::join, 0, 0, {3, 12}, {3, 5}, {3, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelmet::testing
