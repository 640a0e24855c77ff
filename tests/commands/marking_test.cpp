// F6 between the modes, and F7 / F8 marking a cell, part of a line, free columns
// past a line's end (of either end-of-line kind) and ranges across lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelmet/commands/marking.h"
#include "kelmet/io/texts.h"
#include "tests/support/key_driver.h"

namespace kelmet::testing {
namespace {

class Marking : public ::testing::Test, public Editor {
 public:
  std::string hintCells() const {
    std::string text;
    for (int cell = 1977; cell < 1977 + 22; ++cell) text.push_back(static_cast<char>(state.screen[cell].character));
    return text;
  }
};

TEST_F(Marking, F6ShowsTheHintAndLeavingEmptiesTheSelection) {
  build({{"abcdef", "", 0}});
  at(1, 1);
  key(toggleLayoutMode);
  EXPECT_TRUE(state.layoutMode);
  EXPECT_EQ(hintCells(), texts::kLayoutHint);
  EXPECT_EQ(state.refreshRows, 25);
  select({1, 1}, {1, 4});
  key(toggleLayoutMode);
  EXPECT_FALSE(state.layoutMode);
  EXPECT_EQ(hintCells(), std::string(22, ' '));
  EXPECT_EQ(selStart(), selEnd());
  EXPECT_EQ(cursor(), Pos(1, 1));
  EXPECT_FALSE(state.modified);
}

TEST_F(Marking, LeavingLayoutModeOnAHeaderGoesToTheNextField) {
  build({{"Name:  ", "3333300", 0}, {"x", "", 0}});
  state.layoutMode = true;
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

struct MarkCase {
  const char* name;
  std::vector<FormLine> form;
  Editor::Pos start, end;  // equal: no selection, the cursor at start
  bool header;             // F7, else F8
  std::vector<FormLine> result;
  int addedChars;
  Editor::Pos cursor, marks;
  friend void PrintTo(const MarkCase& c, std::ostream* out) { *out << c.name; }
};

class MarkingTable : public ::testing::TestWithParam<MarkCase> {};

TEST_P(MarkingTable, MarksTheRangeAndRepairsTheRuns) {
  const MarkCase& c = GetParam();
  Editor e;
  e.build(c.form, true, 3);
  e.at(c.start.first, c.start.second);
  e.select({c.start.first, c.start.second}, {c.end.first, c.end.second});
  const int chars = e.state.charCount;
  e.key(c.header ? markHeaderCommand : markColumnCommand);
  EXPECT_EQ(readForm(e.state), filled(c.result)) << describe(readForm(e.state));
  EXPECT_EQ(e.state.charCount - chars, c.addedChars);
  EXPECT_EQ(e.cursor(), c.cursor);
  EXPECT_EQ(e.selStart(), c.marks);
  EXPECT_EQ(e.selEnd(), c.marks);
  EXPECT_TRUE(e.state.modified);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarkingTable,
    ::testing::Values(
        MarkCase{"F7 on the cell under the cursor", {{"abcd", "0000", 0}}, {1, 1}, {1, 1}, true,
                 {{"abcd", "1300", 0}}, 0, {1, 2}, {1, 2}},
        MarkCase{"F8 on a header cell", {{"abcd", "2222", 2}}, {1, 2}, {1, 2}, false, {{"abcd", "3312", 2}}, 0,
                 {1, 3}, {1, 3}},
        MarkCase{"F7 inside a line", {{"abcdef", "", 0}}, {1, 1}, {1, 3}, true, {{"abcdef", "133000", 0}}, 0, {1, 1},
                 {1, 3}},
        MarkCase{"F8 past the end, header end of line", {{"hh", "22", 2}}, {1, 1}, {1, 5}, false,
                 {{"hh   ", "31111", 2}}, 3, {1, 1}, {1, 5}},
        MarkCase{"F7 past the end, column end of line", {{"ab", "00", 0}}, {1, 4}, {1, 6}, true,
                 {{"ab    ", "111133", 0}}, 4, {1, 4}, {1, 6}},
        MarkCase{"F8 past the end, column end of line", {{"ab", "00", 0}}, {1, 4}, {1, 6}, false,
                 {{"ab", "00", 0}}, 0, {1, 4}, {1, 6}},
        MarkCase{"F7 on the free column under the cursor", {{"ab", "00", 0}}, {1, 3}, {1, 3}, true,
                 {{"ab  ", "1113", 0}}, 2, {1, 4}, {1, 4}},
        MarkCase{"F7 across lines",
                 {{"abcd", "", 0}, {"efgh", "", 0}, {"ijkl", "", 0}},
                 {1, 2},
                 {3, 0},
                 true,
                 {{"abcd", "1122", 2}, {"efgh", "2222", 2}, {"ijkl", "0000", 0}},
                 0,
                 {1, 2},
                 {3, 0}},
        MarkCase{"F8 from free columns across lines",
                 {{"ab", "22", 2}, {"cd", "22", 2}},
                 {1, 4},
                 {2, 1},
                 false,
                 {{"ab  ", "3333", 0}, {"cd", "12", 2}},
                 2,
                 {1, 4},
                 {2, 1}}),
    [](const ::testing::TestParamInfo<MarkCase>& info) {
      std::string name = info.param.name;
      for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST_F(Marking, FillModeF7AndF8DoNothing) {
  build({{"abcd", "", 0}});
  at(1, 1);
  select({1, 0}, {1, 2});
  state.refreshRows = 1;
  key(markHeaderCommand);
  key(markColumnCommand);
  EXPECT_EQ(readForm(state), filled({{"abcd", "", 0}}));
  EXPECT_FALSE(state.modified);
  EXPECT_EQ(state.refreshRows, 1);
  EXPECT_EQ(selEnd(), Pos(1, 2));
}

TEST_F(Marking, MarkingAtTheWindowsRightEdgeScrollsByOne) {
  build({{std::string(100, 'x'), "", 0}}, true);
  at(1, 79);
  key(markHeaderCommand);
  EXPECT_EQ(cursor(), Pos(1, 80));
  EXPECT_EQ(state.leftColumn, 1);
}

}  // namespace
}  // namespace kelmet::testing
