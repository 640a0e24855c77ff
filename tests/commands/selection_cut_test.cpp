// Cut, delete, paste and copy over the cut buffer: block use, line breaks in both
// modes, bounded fields, cell kinds surviving a paste, and copy leaving the form alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelmet/commands/selection.h"
#include "tests/support/key_case.h"

namespace kelmet::testing {
namespace {

class Cut : public ::testing::Test, public Editor {};

TEST_F(Cut, BlocksHoldTwentyPairsEach) {
  struct Case {
    int cells, blocks, fill;
  };
  for (const Case c : {Case{20, 1, 40}, Case{45, 3, 10}, Case{1, 1, 2}, Case{21, 2, 2}}) {
    Editor e;
    e.build({{std::string(50, 'x'), "", 0}}, true);
    e.at(1, 2);
    e.select({1, 2}, {1, 2 + c.cells});
    e.key(cutCommand);
    EXPECT_EQ(e.cutBlocks(), c.blocks) << c.cells;
    EXPECT_EQ(e.state.document.cutBufferFill, c.fill) << c.cells;
    EXPECT_EQ(e.state.document.charCount, 50 - c.cells);
    EXPECT_EQ(e.selStart(), Pos(1, 2));
    EXPECT_EQ(e.selEnd(), Pos(1, 2));
  }
}

TEST_F(Cut, LayoutModeCutJoinsLinesAndPasteSplitsThemAgain) {
  const std::vector<FormLine> form{{"one", "", 0},
                                   {"two", "", 0},
                                   {"abcdefgh", "11111111", 2},
                                   {"ijklmn", "000000", 0},
                                   {"last", "", 0}};
  build(form, true);
  at(3, 5);
  select({3, 5}, {4, 2});
  const int chars = state.document.charCount;
  key(cutCommand);
  EXPECT_TRUE(state.document.modified);
  EXPECT_EQ(readForm(state)[2].text, "abcdekl" "mn");
  EXPECT_EQ(state.document.lineCount, 4);
  EXPECT_EQ(state.document.charCount, chars - 7);
  EXPECT_EQ(cutBuffer(), cellPairs("fgh", "111") + lineBreakPair(2) + cellPairs("ij", "00"));
  EXPECT_EQ(cursor(), Pos(3, 5));

  key(pasteCommand);
  EXPECT_EQ(readForm(state), filled(form)) << describe(readForm(state));
  EXPECT_EQ(state.document.charCount, chars);
  EXPECT_EQ(selStart(), Pos(3, 5));
  EXPECT_EQ(selEnd(), Pos(4, 2));
  EXPECT_EQ(cursor(), Pos(3, 5));
}

// One cut of a selection that starts at the cursor: the form, the cut buffer,
// the cursor and the empty selection it leaves.
struct CutCase {
  KeyCase keys;
  std::vector<CutPair> buffer;
  friend void PrintTo(const CutCase& c, std::ostream* out) { *out << c.keys.name; }
};

CutCase cut(const char* name, std::vector<FormLine> form, bool layout, Editor::Pos start, Editor::Pos end,
            std::vector<FormLine> result, std::vector<CutPair> buffer, Editor::Pos cursor, Editor::Pos marks) {
  KeyCase c{name, std::move(form), layout, start, {cutCommand}, std::move(result), cursor, 0};
  c.selection = Marks{start, end};
  c.marks = Marks{marks, marks};
  return {c, std::move(buffer)};
}

class CutTable : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutTable, TakesTheSelectionIntoTheCutBuffer) {
  Editor e;
  runKeyCase(e, GetParam().keys);
  EXPECT_EQ(e.cutBuffer(), GetParam().buffer);
  EXPECT_TRUE(e.state.document.modified);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, CutTable,
    ::testing::Values(
        // The cut steps over the line break: the empty selection stands on line 2.
        cut("FillModeCutKeepsLineBreaks", {{"abcdef", "", 0}, {"ghijkl", "", 0}}, false, {1, 3}, {2, 2},
            {{"abc", "000", 0}, {"ijkl", "0000", 0}}, cellPairs("defgh", "00000"), {1, 3}, {2, 0}),
        cut("FillModeCutFromABoundedFieldStopsAtTheFieldsEnd", {{"ABCD::xyz", "111133000", 0}, {"next", "", 0}}, false,
            {1, 1}, {2, 2}, {{"A   ::xyz", "111133000", 0}, {"next", "", 0}}, cellPairs("BCD", "111"), {1, 1},
            {1, 1}),
        // The end mark in the free columns past a line's end, fill mode: the cells
        // up to the line's end go, and nothing of the following lines.
        cut("FillModeSelectionEndingPastTheLineEndStopsThere", {{"abc", "", 0}, {"defg", "", 0}, {"hij", "", 0}},
            false, {1, 1}, {1, 6}, {{"a", "0", 0}, {"defg", "0000", 0}, {"hij", "000", 0}}, cellPairs("bc", "00"),
            {1, 1}, {1, 1}),
        cut("LayoutModeSelectionInFreeColumnsPadsAndJoins", {{"ab", "11", 2}, {"cd", "", 0}}, true, {1, 4}, {1, 6},
            {{"ab  cd", "113300", 0}}, {lineBreakPair(2)}, {1, 4}, {1, 4})),
    [](const ::testing::TestParamInfo<CutCase>& info) { return info.param.keys.name; });

TEST_F(Cut, PasteRestoresCellKindsAndSelectsTheText) {
  // Round trips in layout mode: what is cut and pasted back at the same place
  // gives the form back, with the pasted text selected.
  struct Case {
    std::vector<FormLine> form;
    Pos start, end;
  };
  const std::vector<Case> cases{
      {{{"ab::cd", "113300", 0}}, {1, 1}, {1, 5}},
      {{{"ab::cd", "113300", 0}}, {1, 2}, {1, 4}},
      {{{"Name:", "33333", 0}, {"xx::yy", "113311", 2}, {"zz", "", 0}}, {1, 2}, {3, 1}},
      {{{"a", "1", 2}, {"", "", 0}, {"bc", "22", 2}}, {1, 0}, {3, 1}},
  };
  for (const Case& c : cases) {
    KeyCase round{"cut and paste back", c.form, true, c.start, {cutCommand, pasteCommand}, c.form, c.start, 0, 1, 3};
    round.selection = round.marks = Marks{c.start, c.end};
    Editor e;
    runKeyCase(e, round);
  }
}

TEST_F(Cut, PastingAHeaderCellIntoAFieldMakesItABoundedHeader) {
  build({{"H", "2", 2}, {"xyz", "000", 0}}, true);
  at(1, 0);
  select({1, 0}, {1, 1});
  key(copyCommand);
  at(2, 1);
  key(pasteCommand);
  EXPECT_EQ(readForm(state)[1], (FormLine{"xHyz", "1300", 0}));
}

// Fill mode: pasted text that lands in a bounded field stays in the field, as
// field text, whatever kinds its cells had; nothing of it is dropped but what
// the field's width pushes out at its end.
TEST_F(Cut, FillModePasteIntoAFieldKeepsAllItsCellsAsFieldText) {
  build({{"     ::x", "11111330", 0}}, false);
  for (CutPair pair : cellPairs("aHb", "020")) pushCutPair(state, static_cast<std::uint8_t>(pair.character),
                                                          CellAttribute{static_cast<std::uint8_t>(pair.attribute)});
  at(1, 0);
  key(pasteCommand);
  EXPECT_EQ(readForm(state), (std::vector<FormLine>{{"aHb  ::x", "11111330", 0}}));
  EXPECT_EQ(selStart(), Pos(1, 0));
  EXPECT_EQ(selEnd(), Pos(1, 3));
}

TEST_F(Cut, PasteTwiceInsertsTwiceAndSelectsTheSecondCopy) {
  build({{"abcXY", "", 0}}, true);
  at(1, 0);
  select({1, 0}, {1, 3});
  key(cutCommand);
  at(1, 1);
  key(pasteCommand);
  key(pasteCommand);
  EXPECT_EQ(readForm(state)[0].text, "XabcabcY");
  EXPECT_EQ(cursor(), Pos(1, 1));
  EXPECT_EQ(selStart(), Pos(1, 1));
  EXPECT_EQ(selEnd(), Pos(1, 4));
  EXPECT_EQ(cutBuffer(), cellPairs("abc", "000"));
}

TEST_F(Cut, CtrlDelLeavesTheCutBuffer) {
  build({{"abcdef", "", 0}}, true);
  at(1, 0);
  select({1, 0}, {1, 2});
  key(cutCommand);
  select({1, 1}, {1, 3});
  key(deleteSelectionCommand);
  EXPECT_EQ(readForm(state)[0].text, "cf");
  EXPECT_EQ(cutBuffer(), cellPairs("ab", "00"));
  key(pasteCommand);
  EXPECT_EQ(readForm(state)[0].text, "cabf");
}

TEST_F(Cut, EmptySelectionOrBufferDoesNothing) {
  for (Command command : {cutCommand, deleteSelectionCommand, copyCommand, pasteCommand}) {
    KeyCase nothing{"empty selection, empty buffer", {{"abc", "", 0}}, true, {1, 1}, {command}, {}, {1, 1}, 0};
    nothing.selection = Marks{{1, 1}, {1, 1}};
    Editor e;
    runKeyCase(e, nothing);
    EXPECT_EQ(e.state.view.refreshRows, kInfoLineOnly);
  }
}

// Copy gives the cut buffer what a cut would give it, and changes neither the
// form, nor the selection, nor modified; in fill mode too, across lines.
TEST_F(Cut, CopyFillsTheBufferAsACutAndLeavesTheForm) {
  struct Case {
    const char* name;
    std::vector<FormLine> form;
    bool layout;
    Pos start, end;
  };
  const std::vector<FormLine> fields{
      {"Name: ABCD ::", "3333311111333", 0}, {"xyz", "000", 0}, {"Age: 12  ", "333311111", 2}, {"tail", "", 0}};
  const std::vector<Case> cases{
      {"layout, one line", {{"ab::cd", "113300", 0}}, true, {1, 1}, {1, 4}},
      {"layout, across lines", fields, true, {1, 3}, {3, 2}},
      {"layout, into the free columns", fields, true, {2, 1}, {2, 6}},
      {"fill, inside a field", fields, false, {1, 6}, {1, 8}},
      {"fill, a field to the next line", fields, false, {1, 7}, {2, 2}},
      {"fill, across lines", {{"abcdef", "", 0}, {"ghijkl", "", 0}, {"mn", "", 0}}, false, {1, 3}, {3, 1}},
      {"fill, into the free columns", {{"abc", "", 0}, {"def", "", 0}}, false, {1, 1}, {1, 7}},
  };
  for (const Case& c : cases) {
    Editor copy, cut;
    for (Editor* e : {&copy, &cut}) {
      e->build(c.form, c.layout, 4);
      e->at(c.start.first, c.start.second);
      e->select({c.start.first, c.start.second}, {c.end.first, c.end.second});
    }
    // An older cut buffer content is replaced.
    pushCutPair(copy.state, 'q', CellAttribute{0});
    copy.state.view.refreshRows = 1;
    copy.key(copyCommand);
    cut.key(cutCommand);
    EXPECT_EQ(readForm(copy.state), filled(c.form)) << c.name;
    EXPECT_EQ(copy.selStart(), c.start) << c.name;
    EXPECT_EQ(copy.selEnd(), c.end) << c.name;
    EXPECT_FALSE(copy.state.document.modified) << c.name;
    EXPECT_EQ(copy.cutBuffer(), cut.cutBuffer()) << c.name;
    EXPECT_EQ(copy.cursor(), c.start) << c.name;
    EXPECT_EQ(copy.state.view.refreshRows, 25) << c.name;
  }
}

}  // namespace
}  // namespace kelmet::testing
