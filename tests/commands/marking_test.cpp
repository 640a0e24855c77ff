// F6 between the modes, and F7 / F8 marking a cell, part of a line, free columns
// past a line's end (of either end-of-line kind) and ranges across lines.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kelmet/commands/marking.h"
#include "kelmet/io/texts.h"
#include "tests/support/key_case.h"

namespace kelmet::testing {
namespace {

// Drives the layout toggle and the two marking commands on small forms and compares the state they
// leave. A test builds the form, places the cursor and sets any selection before it sends the
// command, because the command acts on what it finds there. The fixture is itself the editor, so
// its tests read the state directly. The table of marking cases works differently: a case is plain
// data, and each one runs on a new editor.
class Marking : public ::testing::Test, public Editor {
 public:
  // The count must equal the length of texts::kLayoutHint, since the tests compare the whole
  // string, and compare it with 22 spaces once the hint is gone.
  std::string hintCells() const {
    std::string text;
    for (int cell = 1977; cell < 1977 + 22; ++cell) text.push_back(static_cast<char>(state.view.screen[cell].character));
    return text;
  }
};

TEST_F(Marking, F6ShowsTheHintAndLeavingEmptiesTheSelection) {
  build({{"abcdef", "", 0}});
  at(1, 1);
  key(toggleLayoutMode);
  EXPECT_TRUE(state.document.layoutMode);
  EXPECT_EQ(hintCells(), texts::kLayoutHint);
  EXPECT_EQ(state.view.refreshRows, 25);
  // The selection has to be non-empty here, or the equal ends checked below would prove nothing
  // about leaving the mode.
  select({1, 1}, {1, 4});
  key(toggleLayoutMode);
  EXPECT_FALSE(state.document.layoutMode);
  EXPECT_EQ(hintCells(), std::string(22, ' '));
  EXPECT_EQ(selStart(), selEnd());
  EXPECT_EQ(cursor(), Pos(1, 1));
  EXPECT_FALSE(state.document.modified);
}

TEST_F(Marking, LeavingLayoutModeOnAHeaderGoesToTheNextField) {
  // Columns 0 to 4 are header cells (3) and 5 and 6 are open (0), so from column 2 the next open
  // position is 5.
  build({{"Name:  ", "3333300", 0}, {"x", "", 0}});
  state.document.layoutMode = true;
  at(1, 2);
  key(toggleLayoutMode);
  EXPECT_EQ(cursor(), Pos(1, 5));
  EXPECT_EQ(console.tones, 0);
  // No field after the header: a beep, and the cursor stays.
  Editor e;
  e.build({{"Name", "2222", 2}}, true);
  e.at(1, 1);
  e.key(toggleLayoutMode);
  EXPECT_EQ(e.cursor(), Pos(1, 1));
  EXPECT_EQ(e.console.tones, 1);
}

// F7 and F8 in layout mode on a form stored in chunks of three cells, the
// selection from the cursor: the marked cells, the padding counted, the cursor,
// and the empty selection left at the marks.
KeyCase marking(const char* name, std::vector<FormLine> form, Editor::Pos start, Editor::Pos end, bool header,
                std::vector<FormLine> result, Editor::Pos cursor, Editor::Pos marks) {
  KeyCase c{name, std::move(form), true, start, {header ? markHeaderCommand : markColumnCommand}, std::move(result),
            cursor, 0};
  // Three cells to a chunk make even a four-cell line span two chunks, so marking has to work
  // across the boundary.
  c.chunkCells = 3;
  c.selection = Marks{start, end};
  c.marks = Marks{marks, marks};
  return c;
}

class MarkingTable : public ::testing::TestWithParam<KeyCase> {};

// The modified flag is expected in every case, even for F8 on free columns of a column-ended line,
// where the resulting form equals the original.
TEST_P(MarkingTable, MarksTheRangeAndRepairsTheRuns) {
  Editor e;
  runKeyCase(e, GetParam());
  EXPECT_TRUE(e.state.document.modified);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarkingTable,
    ::testing::Values(
        marking("F7 on the cell under the cursor", {{"abcd", "0000", 0}}, {1, 1}, {1, 1}, true, {{"abcd", "1300", 0}},
                {1, 2}, {1, 2}),
        marking("F8 on a header cell", {{"abcd", "2222", 2}}, {1, 2}, {1, 2}, false, {{"abcd", "3312", 2}}, {1, 3},
                {1, 3}),
        marking("F7 inside a line", {{"abcdef", "", 0}}, {1, 1}, {1, 3}, true, {{"abcdef", "133000", 0}}, {1, 1},
                {1, 3}),
        marking("F8 past the end, header end of line", {{"hh", "22", 2}}, {1, 1}, {1, 5}, false,
                {{"hh   ", "31111", 2}}, {1, 1}, {1, 5}),
        marking("F7 past the end, column end of line", {{"ab", "00", 0}}, {1, 4}, {1, 6}, true,
                {{"ab    ", "111133", 0}}, {1, 4}, {1, 6}),
        marking("F8 past the end, column end of line", {{"ab", "00", 0}}, {1, 4}, {1, 6}, false, {{"ab", "00", 0}},
                {1, 4}, {1, 6}),
        marking("F7 on the free column under the cursor", {{"ab", "00", 0}}, {1, 3}, {1, 3}, true,
                {{"ab  ", "1113", 0}}, {1, 4}, {1, 4}),
        marking("F7 across lines", {{"abcd", "", 0}, {"efgh", "", 0}, {"ijkl", "", 0}}, {1, 2}, {3, 0}, true,
                {{"abcd", "1122", 2}, {"efgh", "2222", 2}, {"ijkl", "0000", 0}}, {1, 2}, {3, 0}),
        marking("F8 from free columns across lines", {{"ab", "22", 2}, {"cd", "22", 2}}, {1, 4}, {2, 1}, false,
                {{"ab  ", "3333", 0}, {"cd", "12", 2}}, {1, 4}, {2, 1})),
    keyCaseName);

TEST_F(Marking, FillModeF7AndF8DoNothing) {
  build({{"abcd", "", 0}});
  at(1, 1);
  select({1, 0}, {1, 2});
  // A value other than the 25 of a full redraw, so that a redraw request from either key would
  // show.
  state.view.refreshRows = 1;
  key(markHeaderCommand);
  key(markColumnCommand);
  EXPECT_EQ(readForm(state), filled({{"abcd", "", 0}}));
  EXPECT_FALSE(state.document.modified);
  EXPECT_EQ(state.view.refreshRows, 1);
  EXPECT_EQ(selEnd(), Pos(1, 2));
}

TEST_F(Marking, MarkingAtTheWindowsRightEdgeScrollsByOne) {
  // With leftColumn 0 the window reaches column 79; marking moves the cursor to 80, which needs
  // leftColumn 1.
  build({{std::string(100, 'x'), "", 0}}, true);
  at(1, 79);
  key(markHeaderCommand);
  EXPECT_EQ(cursor(), Pos(1, 80));
  EXPECT_EQ(state.view.leftColumn, 1);
}

}  // namespace
}  // namespace kelmet::testing
