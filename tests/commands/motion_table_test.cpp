// The motion commands as a table: a form, a mode, a start position, keys, and the
// position and number of beeps they must end with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelmet/commands/editing.h"
#include "kelmet/commands/motion.h"
#include "tests/support/key_case.h"

namespace kelmet::testing {
namespace {

// Fill-mode forms. Digits: 0/1 column cells, 2/3 header cells (1 and 3 bounded).
const FormLine kSkipHeaders{"abcde", "11330", 0};
// Column 0 is the only open position: the header end of line also closes the end position and the
// free columns, so Right from 0 has nowhere to go and beeps.
const FormLine kClosedLine{"abc", "122", 2};
// The header cell at column 2 lies between two open runs, so Home from 4 and End from 0 must both
// jump it instead of stopping at the run's edge.
const FormLine kHomeEnd{"abcde", "11300", 0};
// Columns 1 and 2 are the open cells. End from 2 stays there without a beep, yet End from free
// column 9 lands on 4, the end position, although the end of line is a header.
const FormLine kHeaderEnds{"abcd", "3112", 2};
const FormLine kTwoFields{"Name:____Tel:____", "33333111133330000", 0};
// Tab and Enter arrive at column 3. No header closes the field, so Shift-Tab finds no stop on this
// line.
const FormLine kLabelField{"Ab:___", "333000", 0};
// Fill mode has no open position here, not even past the end, so vertical motions and Tab pass the
// line or are refused. Layout mode lets the cursor onto it.
const FormLine kHeaderOnly{"HHHH", "2222", 2};
// From column 5 both open cells are two away, which makes this the tie that must go left, to 3.
const FormLine kOpen3And7{"hhh_hhh_hh", "3331333122", 2};
// From column 5 the distances are 3 and 1, so the right-hand cell at 6 must win.
const FormLine kOpen2And6{"hh_hhh_hhh", "3313331222", 2};
// The column end of line leaves the free columns open, so a cursor coming from column 20 keeps its
// column.
const FormLine kEight{"12345678", "00000000", 0};
// Same text as kEight, but the header end of line makes column 7 the last open position, so a
// cursor from column 20 stops there.
const FormLine kEightClosed{"12345678", "00000000", 2};
// Wide enough for column 20 to lie inside the text, beyond the end of the eight-cell lines it is
// paired with.
const FormLine kThirty{std::string(30, 'x'), std::string(30, '0'), 0};
// The column end of line right after the label makes end position 5 an empty field. Tab from
// column 0 stops there in layout mode, and Tab from 5 goes on to the next line.
const FormLine kFiveHeaders{"Title", "33333", 0};

std::vector<FormLine> manyLines(int count, const FormLine& line) {
  return std::vector<FormLine>(count, line);
}

// After the name a row gives the form, layout mode, start, keys, expected form (left empty when
// unchanged), end position and beeps, then optionally the window's top line and the cells per
// chunk. The forms must stay defined above the table, because objects in one source file are
// initialised in order and the rows copy them. In NoColumnRememberedBeyondOneKey the first Down
// lands on 7 and the second starts from 7, not from the original 20.
const KeyCase kCases[] = {
    // Left and Right over header cells, end positions and free columns.
    {"RightSkipsTwoHeaderCells", {kSkipHeaders}, false, {1, 1}, {rightCommand}, {}, {1, 4}, 0},
    {"RightReachesEndPosition", {kSkipHeaders}, false, {1, 4}, {rightCommand}, {}, {1, 5}, 0},
    {"RightGoesIntoFreeColumns", {kSkipHeaders}, false, {1, 5}, {rightCommand}, {}, {1, 6}, 0},
    {"LeftFromFreeColumn", {kSkipHeaders}, false, {1, 6}, {leftCommand}, {}, {1, 5}, 0},
    {"LeftSkipsHeaderCells", {kSkipHeaders}, false, {1, 4}, {leftCommand}, {}, {1, 1}, 0},
    {"RightRefusedAtHeaderEnd", {kClosedLine}, false, {1, 0}, {rightCommand}, {}, {1, 0}, 1},
    {"LeftRefusedAtColumnZero", {kClosedLine}, false, {1, 0}, {leftCommand}, {}, {1, 0}, 1},
    {"LayoutLeftAtZeroIsSilent", {kClosedLine}, true, {1, 0}, {leftCommand}, {}, {1, 0}, 0},
    {"LayoutRightOverHeaderAndPastEnd", {kClosedLine}, true, {1, 2}, {rightCommand, rightCommand}, {}, {1, 4}, 0},
    {"RightAcrossChunks", {kTwoFields}, false, {1, 8}, {rightCommand}, {}, {1, 13}, 0, 1, 3},
    {"LeftAcrossChunks", {kTwoFields}, false, {1, 13}, {leftCommand}, {}, {1, 8}, 0, 1, 3},
    // Home and End.
    {"HomeToColumnZero", {kHomeEnd}, false, {1, 4}, {homeCommand}, {}, {1, 0}, 0},
    {"EndToEndPosition", {kHomeEnd}, false, {1, 0}, {endCommand}, {}, {1, 5}, 0},
    {"EndStaysWhenNothingOpenRight", {kHeaderEnds}, false, {1, 2}, {endCommand}, {}, {1, 2}, 0},
    {"HomeToLeftmostOpenCell", {kHeaderEnds}, false, {1, 2}, {homeCommand}, {}, {1, 1}, 0},
    {"HomeFromFreeColumns", {kHeaderEnds}, false, {1, 7}, {homeCommand}, {}, {1, 1}, 0},
    {"EndFromFreeColumnsBothModes", {kHeaderEnds}, false, {1, 9}, {endCommand}, {}, {1, 4}, 0},
    {"LayoutEndFromFreeColumns", {kHeaderEnds}, true, {1, 9}, {endCommand}, {}, {1, 4}, 0},
    {"LayoutHomeAndEnd", {kHeaderEnds}, true, {1, 2}, {homeCommand, endCommand}, {}, {1, 4}, 0},
    {"EndAcrossOneCellChunks", {kTwoFields}, false, {1, 0}, {endCommand}, {}, {1, 17}, 0, 1, 1},
    // Down and Up: nearest column to the column at the key press, ties to the left.
    {"DownTieGoesLeft", {kThirty, kOpen3And7}, false, {1, 5}, {downCommand}, {}, {2, 3}, 0},
    {"DownNearerRight", {kThirty, kOpen2And6}, false, {1, 5}, {downCommand}, {}, {2, 6}, 0},
    {"UpTieGoesLeft", {kOpen3And7, kThirty}, false, {2, 5}, {upCommand}, {}, {1, 3}, 0},
    {"DownKeepsColumnPastOpenEnd", {kThirty, kEight}, false, {1, 20}, {downCommand}, {}, {2, 20}, 0},
    {"DownStopsAtLastOpenCell", {kThirty, kEightClosed}, false, {1, 20}, {downCommand}, {}, {2, 7}, 0},
    {"NoColumnRememberedBeyondOneKey", {kThirty, kEightClosed, kThirty}, false, {1, 20}, {downCommand, downCommand},
     {}, {3, 7}, 0},
    {"LayoutDownKeepsColumn", {kThirty, kEightClosed}, true, {1, 20}, {downCommand}, {}, {2, 20}, 0},
    {"DownOnLastLineBeeps", {kThirty, kEight}, false, {2, 3}, {downCommand}, {}, {2, 3}, 1},
    {"UpOnFirstLineBeeps", {kThirty, kEight}, false, {1, 3}, {upCommand}, {}, {1, 3}, 1},
    {"DownPassesHeaderOnlyLine", {kThirty, kHeaderOnly, kEight}, false, {1, 4}, {downCommand}, {}, {3, 4}, 0},
    {"UpPassesHeaderOnlyLine", {kEight, kHeaderOnly, kThirty}, false, {3, 4}, {upCommand}, {}, {1, 4}, 0},
    {"DownOntoHeaderOnlyLastLineBeeps", {kThirty, kHeaderOnly}, false, {1, 4}, {downCommand}, {}, {1, 4}, 1},
    {"LayoutDownOntoHeaderOnlyLine", {kThirty, kHeaderOnly}, true, {1, 4}, {downCommand}, {}, {2, 4}, 0},
    // PgDn and PgUp limits.
    {"PgDnBeepsOnShortForm", manyLines(10, kEight), false, {3, 2}, {pageDownCommand}, {}, {3, 2}, 1},
    {"PgDnBelowWindow", manyLines(60, kEight), false, {10, 2}, {pageDownCommand}, {}, {28, 2}, 0, 5},
    {"PgDnBeepsWhenLastLineInWindow", manyLines(30, kEight), false, {10, 2}, {pageDownCommand}, {}, {10, 2}, 1, 8},
    {"PgUpAboveWindow", manyLines(60, kEight), false, {30, 2}, {pageUpCommand}, {}, {27, 2}, 0, 28},
    {"PgUpBeepsAtFormStart", manyLines(60, kEight), false, {5, 2}, {pageUpCommand}, {}, {5, 2}, 1},
    // The Ctrl motions.
    {"CtrlHomeNearestColumn", {kTwoFields, kEight, kEight}, false, {3, 12}, {ctrlHomeCommand}, {}, {1, 13}, 0},
    {"CtrlHomeColumnZeroIsCandidate", {kEight, kEight}, false, {2, 0}, {ctrlHomeCommand}, {}, {1, 0}, 0},
    {"CtrlHomePassesHeaderLine", {kHeaderOnly, kEight, kEight}, false, {3, 5}, {ctrlHomeCommand}, {}, {2, 5}, 0},
    {"CtrlHomeBeepsWithoutOpenPosition", {kHeaderOnly, kHeaderOnly}, false, {2, 1}, {ctrlHomeCommand}, {}, {2, 1}, 1},
    {"CtrlEndLastOpenLine", {kEight, kEight, kHeaderOnly}, false, {1, 3}, {ctrlEndCommand}, {}, {2, 3}, 0},
    {"CtrlEndOnLastLine", {kEight, kThirty}, false, {1, 20}, {ctrlEndCommand}, {}, {2, 20}, 0},
    {"CtrlPgUpToWindowTop", manyLines(60, kEight), false, {20, 3}, {ctrlPageUpCommand}, {}, {10, 3}, 0, 10},
    {"CtrlPgDnToWindowBottom", manyLines(60, kEight), false, {12, 3}, {ctrlPageDownCommand}, {}, {32, 3}, 0, 10},
    {"CtrlPgDnToShortFormEnd", manyLines(5, kEight), false, {2, 3}, {ctrlPageDownCommand}, {}, {5, 3}, 0},
    // Tab, Shift-Tab and Enter.
    {"TabToNextFieldOnLine", {kTwoFields, kLabelField}, false, {1, 6}, {tabCommand}, {}, {1, 13}, 0},
    {"TabToNextLine", {kTwoFields, kLabelField}, false, {1, 14}, {tabCommand}, {}, {2, 3}, 0},
    {"TabFromHeaderCell", {kTwoFields, kLabelField}, false, {1, 0}, {tabCommand}, {}, {1, 5}, 0},
    {"LayoutTabToHeaderRunEnd", {kFiveHeaders, kLabelField}, true, {1, 0}, {tabCommand}, {}, {1, 5}, 0},
    {"LayoutTabTwice", {kFiveHeaders, kLabelField}, true, {1, 0}, {tabCommand, tabCommand}, {}, {2, 3}, 0},
    {"FillTabFromEndPosition", {kFiveHeaders, kLabelField}, false, {1, 5}, {tabCommand}, {}, {2, 3}, 0},
    {"TabPassesHeaderOnlyLine", {kLabelField, kHeaderOnly, kLabelField}, false, {1, 4}, {tabCommand}, {}, {3, 3}, 0},
    {"TabFromLastFieldBeeps", {kTwoFields, kLabelField}, false, {2, 4}, {tabCommand}, {}, {2, 4}, 1},
    {"ShiftTabToFirstFieldEnd", {kTwoFields}, false, {1, 13}, {shiftTabCommand}, {}, {1, 8}, 0},
    {"ShiftTabLooksAbove", {kTwoFields, kLabelField}, false, {2, 3}, {shiftTabCommand}, {}, {1, 8}, 0},
    {"ShiftTabHeaderEndClosesField", {kEightClosed, kLabelField}, false, {2, 4}, {shiftTabCommand}, {}, {1, 7}, 0},
    {"ShiftTabBeepsWithoutClosedField", {kLabelField, kLabelField}, false, {2, 4}, {shiftTabCommand}, {}, {2, 4}, 1},
    {"EnterToNextLineField", {kTwoFields, kLabelField}, false, {1, 6}, {enterCommand}, {}, {2, 3}, 0},
    {"EnterOverHeaderEndedLine", {kHeaderEnds, kLabelField}, false, {1, 1}, {fillModeEnter}, {}, {2, 3}, 0},
    {"EnterOnLastLineBeeps", {kTwoFields, kLabelField}, false, {2, 4}, {enterCommand}, {}, {2, 4}, 1},
};

class MotionTable : public ::testing::TestWithParam<KeyCase> {};

// Each key sequence ends at its place with its beeps; the form stays as it was
// and the window holds the cursor line.
TEST_P(MotionTable, EndsWhereExpected) {
  // A new editor for each row keeps beeps and window position from carrying over between cases.
  Editor e;
  runKeyCase(e, GetParam());
}

// Adding a row to the table is enough to run it, but its name must be unique, because googletest
// rejects duplicate parameter names.
INSTANTIATE_TEST_SUITE_P(Motions, MotionTable, ::testing::ValuesIn(kCases), keyCaseName);

}  // namespace
}  // namespace kelmet::testing
