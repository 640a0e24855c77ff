// splitLine and the join of deleteOrJoin: the new or removed line break, the
// padding to the cursor column, charCount and lineCount, the end-of-line
// attributes and the marks; then Ctrl-Y-like and cut-like loops of deleteOrJoin.
#include <gtest/gtest.h>

#include "kelmet/document/deletion.h"
#include "kelmet/document/line_break.h"
#include "kelmet/document/insertion.h"
#include "tests/document/document_fixture.h"

namespace kelmet::testing {
namespace {

// Breaks and joins lines in small forms and compares the whole form, the counts, the marks and the
// cursor location with expected values. The two tables run each case with several chunk sizes,
// because the result must not depend on how a line is cut into chunks. The loops at the end call
// deleteOrJoin repeatedly, as a line deletion or a cut does, and rely on its changes to charCount
// or to the marks to know when to stop. kNext is the line behind the edited ones, which has to
// come through unchanged.
const FormLine kNext{"next", "0000", 0};

// The location fields as deleteOrJoin left them equal what locateCursor finds.
void expectLocated(EditorState& state) {
  // Copied first, because locateCursor writes its own answer into the same three fields. The state
  // holds that answer afterwards.
  LineChunk* const head = state.document.currentLineHead;
  LineChunk* const chunk = state.document.currentChunk;
  const std::int32_t remainder = state.document.chunkRemainder;
  locateCursor(state);
  EXPECT_EQ(head, state.document.currentLineHead);
  EXPECT_EQ(chunk, state.document.currentChunk);
  EXPECT_EQ(remainder, state.document.chunkRemainder);
}

struct SplitCase {
  const char* name;
  FormLine before;
  std::int32_t column;
  FormLine first, second;
  // A line break counts as 2 characters and each padding cell as 1, so breaking three columns past
  // the end gives 2 + 3 = 5.
  int charDelta;
  FormPosition marksBefore[2];
  FormPosition marksAfter[2];
  friend void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }
};

class SplitLine : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitLine, BreaksTheLineAtTheCursor) {
  const SplitCase& c = GetParam();
  // 35 is the capacity of a chunk; 3 and 1 put chunk boundaries inside the short lines, and with 1
  // the break always falls on such a boundary or past the last cell.
  for (int chunkCells : {35, 3, 1}) {
    SCOPED_TRACE(::testing::Message() << "chunks of " << chunkCells);
    EditorState state;
    buildForm(state, {c.before, kNext}, chunkCells);
    state.document.layoutMode = true;
    state.document.selStart = c.marksBefore[0];
    state.document.selEnd = c.marksBefore[1];
    placeCursorAt(state, 1, c.column);
    const std::int32_t charCount = state.document.charCount;

    splitLine(state);

    EXPECT_EQ(readForm(state), (std::vector<FormLine>{c.first, c.second, kNext}));
    EXPECT_EQ(state.document.charCount, charCount + c.charDelta);
    EXPECT_EQ(state.document.lineCount, 3);
    EXPECT_EQ(state.document.selStart, c.marksAfter[0]);
    EXPECT_EQ(state.document.selEnd, c.marksAfter[1]);
    // The break does not carry the cursor along: the column stays, and the location fields checked
    // next still point into the first line.
    EXPECT_EQ(state.document.cursorColumn, c.column);
    // The first line's last chunk with its end slot, for a paste to overwrite.
    EXPECT_EQ(state.document.currentLineHead, state.document.firstLineHead);
    EXPECT_EQ(state.document.currentChunk->nextChunk, nullptr);
    EXPECT_EQ(state.document.chunkOffset, state.document.currentChunk->count);
    // The end-of-line attribute sits in the slot behind the last cell, at index count, which is
    // why chunkOffset has to equal count here.
    EXPECT_EQ(state.document.currentChunk->attrs[state.document.chunkOffset], c.first.endOfLine);
    EXPECT_TRUE(checkInvariants(state));
  }
}

// A mark at or before the cursor stays; one behind it goes to the new line, less the cursor
// column: with the cursor at 5, {1, 7} becomes {2, 2}. The first line's new end takes the
// unbounded attribute of the cell that followed the break. "Name__" with 333300, broken at 2,
// therefore ends in 2, and its cells turn from 33 to 22 because no other kind follows them any
// more. Past the line end, the padding and the new empty line both take the old end-of-line
// attribute.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitLine,
    ::testing::Values(
        SplitCase{"ThreePastTheEndPadsAndOpensAnEmptyLine", withAttrs("ab", "11", 2), 5,
                  withAttrs("ab   ", "11222", 2), withAttrs("", "", 2), 5, {{1, 5}, {1, 7}}, {{1, 5}, {2, 2}}},
        SplitCase{"AtTheLineEnd", withAttrs("ab", "00", 0), 2, withAttrs("ab", "00", 0), withAttrs("", "", 0), 2,
                  {{1, 1}, {1, 2}}, {{1, 1}, {1, 2}}},
        SplitCase{"InsideABoundedHeader", withAttrs("Name__", "333300", 0), 2, withAttrs("Na", "22", 2),
                  withAttrs("me__", "3300", 0), 2, {{1, 1}, {1, 4}}, {{1, 1}, {2, 2}}},
        SplitCase{"AtColumnZeroTheLineMovesDown", withAttrs("Name__", "333300", 0), 0, withAttrs("", "", 2),
                  withAttrs("Name__", "333300", 0), 2, {{1, 0}, {1, 6}}, {{1, 0}, {2, 6}}},
        SplitCase{"InsideTheOpenField", withAttrs("abcd", "3300", 0), 3, withAttrs("abc", "330", 0),
                  withAttrs("d", "0", 0), 2, {{1, 3}, {1, 4}}, {{1, 3}, {2, 1}}},
        SplitCase{"AtARunBoundary", withAttrs("abcd", "3311", 2), 2, withAttrs("ab", "33", 0),
                  withAttrs("cd", "11", 2), 2, {{1, 2}, {2, 0}}, {{1, 2}, {3, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SplitLine, MovesMarksOfTheLineAndOfLaterLines) {
  EditorState state;
  buildForm(state, std::vector<FormLine>(8, digits(12)));
  state.document.layoutMode = true;
  placeCursorAt(state, 3, 6);
  state.document.selStart = mark(3, 10);
  state.document.selEnd = mark(7, 0);
  splitLine(state);
  EXPECT_EQ(state.document.selStart, mark(4, 4));
  EXPECT_EQ(state.document.selEnd, mark(8, 0));
  EXPECT_EQ(state.document.lineCount, 9);
  EXPECT_TRUE(checkInvariants(state));
}

TEST(SplitLine, OnTheLastLineAddsALastLine) {
  EditorState state;
  buildForm(state, {kNext, withAttrs("abc", "000", 0)});
  placeCursorAt(state, 2, 1);
  splitLine(state);
  EXPECT_EQ(readForm(state), (std::vector<FormLine>{kNext, withAttrs("a", "0", 0), withAttrs("bc", "00", 0)}));
  EXPECT_EQ(state.document.lineCount, 3);
  // The new tail must close the list, and its back link must name the shortened line, not the one
  // before it.
  EXPECT_EQ(lineHeadAt(state.document, 3)->nextLine, nullptr);
  EXPECT_EQ(lineHeadAt(state.document, 3)->prevLine, lineHeadAt(state.document, 2));
  EXPECT_TRUE(checkInvariants(state));
}

// A split on the first cell of a chunk behind the head leaves that chunk empty as
// the first line's last chunk; typing there fills it, and a join carries an empty
// one into the middle of the line, where locateCursor passes over it.
TEST(SplitLine, AtAChunkBoundaryLeavesAnEmptyLastChunk) {
  EditorState state;
  FormLine line = digits(40, '2', 2);
  buildForm(state, {line, kNext});
  state.document.layoutMode = true;
  // Column 35 is the first cell of the second chunk, not the end of the full head. All five cells
  // of that chunk move to the new line, and just its end slot stays behind.
  placeCursorAt(state, 1, 35);
  splitLine(state);
  EXPECT_EQ(chunkSizes(state, 1), (std::vector<int>{35, 0}));
  EXPECT_EQ(chunkSizes(state, 2), (std::vector<int>{5}));
  EXPECT_EQ(readForm(state)[0].endOfLine, 2);
  EXPECT_TRUE(checkInvariants(state));
  // The default check accepts such a chunk, so the option is needed to show that it is really
  // there.
  EXPECT_FALSE(checkStore(state, InvariantOptions{.emptyChunksBehindHeads = false}));

  placeCursorAt(state, 1, 35);
  // At the end of the line the cursor goes on into the empty chunk instead of stopping at the end
  // of the full head.
  EXPECT_EQ(state.document.currentChunk, chunkOf(state, 1, 1));
  EXPECT_EQ(state.document.chunkRemainder, 0);
  deleteOrJoin(state, false);  // join the five cells back
  // The join hangs the next line's chunks on as they are; it neither fills the gap nor frees the
  // empty chunk.
  EXPECT_EQ(chunkSizes(state, 1), (std::vector<int>{35, 0, 5}));
  EXPECT_EQ(readForm(state), (std::vector<FormLine>{line, kNext}));
  expectLocated(state);
  EXPECT_EQ(state.document.currentChunk, chunkOf(state, 1, 2));
  EXPECT_TRUE(checkInvariants(state));

  insertCell(state, Insertion::typed, 'x');
  line.text.insert(35, "x");
  // Each cell of this line is a 2, so adding one at the back gives the same string as inserting it
  // at 35.
  line.attrs.push_back('2');
  EXPECT_EQ(readForm(state)[0], line);
  EXPECT_TRUE(checkInvariants(state));
}

struct JoinCase {
  const char* name;
  FormLine first, second;
  std::int32_t column;
  FormLine joined;
  // Padding cells less the 2 characters of the removed break: two columns past the end give 2 - 2
  // = 0.
  int charDelta;
  FormPosition marksBefore[2];
  FormPosition marksAfter[2];
  friend void PrintTo(const JoinCase& c, std::ostream* out) { *out << c.name; }
};

class JoinLines : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinLines, JoinsTheNextLineAtTheCursorColumn) {
  const JoinCase& c = GetParam();
  for (int chunkCells : {35, 3, 1}) {
    for (bool save : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "chunks of " << chunkCells << (save ? ", saving" : ""));
      EditorState state;
      buildForm(state, {c.first, c.second, kNext}, chunkCells);
      state.document.layoutMode = true;
      state.document.selStart = c.marksBefore[0];
      state.document.selEnd = c.marksBefore[1];
      placeCursorAt(state, 1, c.column);
      const std::int32_t charCount = state.document.charCount;

      deleteOrJoin(state, save);

      EXPECT_EQ(readForm(state), (std::vector<FormLine>{c.joined, kNext}));
      EXPECT_EQ(state.document.charCount, charCount + c.charDelta);
      EXPECT_EQ(state.document.lineCount, 2);
      EXPECT_EQ(state.document.selStart, c.marksAfter[0]);
      EXPECT_EQ(state.document.selEnd, c.marksAfter[1]);
      expectLocated(state);
      // Saving hands the line break to the cut buffer with the join marker.
      ASSERT_EQ(state.document.cutBufferFill, save ? 2 : 0);
      // The fill counts bytes, and an entry takes two: attribute, then character. For a break the
      // first is the end-of-line attribute the first line had before the join, raised by the
      // marker, and the second is 0.
      if (save) {
        EXPECT_EQ(state.document.cutBufferHead->pairs[0], c.first.endOfLine + kJoinMarker);
        EXPECT_EQ(state.document.cutBufferHead->pairs[1], 0);
      }
      EXPECT_TRUE(checkInvariants(state));
    }
  }
}

// A mark on the next line moves up by the cursor column: {2, 1} with the cursor at 2 becomes {1,
// 3}. One on the first line beyond the cursor is pulled back to it, as {1, 6} to {1, 4}. The
// joined line ends with the second line's attribute, and cells before the join are bounded again
// if another kind now follows: 00 before 22 becomes 11. Padding takes the first line's end
// attribute, 2, and is repaired to 33 when a 0 follows.
INSTANTIATE_TEST_SUITE_P(
    Table, JoinLines,
    ::testing::Values(
        JoinCase{"AtTheLineEndTheRunsAreRepaired", withAttrs("ab", "00", 0), withAttrs("cd", "22", 2), 2,
                 withAttrs("abcd", "1122", 2), -2, {{1, 1}, {2, 1}}, {{1, 1}, {1, 3}}},
        JoinCase{"TwoPastTheEndPadsWithTheEndOfLineAttribute", withAttrs("ab", "11", 2), withAttrs("cd", "00", 0),
                 4, withAttrs("ab  cd", "113300", 0), 0, {{1, 6}, {2, 1}}, {{1, 4}, {1, 5}}},
        JoinCase{"AnEmptyNextLineGivesItsEndOfLineAttribute", withAttrs("ab", "00", 0), withAttrs("", "", 2), 2,
                 withAttrs("ab", "11", 2), -2, {{1, 2}, {2, 0}}, {{1, 2}, {1, 2}}},
        JoinCase{"TwoEmptyLines", withAttrs("", "", 0), withAttrs("", "", 2), 0, withAttrs("", "", 2), -2,
                 {{1, 0}, {3, 1}}, {{1, 0}, {2, 1}}},
        JoinCase{"AnEmptyLineTakesTheNextOne", withAttrs("", "", 2), withAttrs("cd", "00", 0), 0,
                 withAttrs("cd", "00", 0), -2, {{1, 0}, {2, 2}}, {{1, 0}, {1, 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JoinLines, MovesMarksOfBothLinesAndOfLaterLines) {
  EditorState state;
  buildForm(state, std::vector<FormLine>(10, digits(12)));
  state.document.layoutMode = true;
  placeCursorAt(state, 3, 12);
  FormPosition m1 = mark(4, 2), m2 = mark(9, 1);
  state.document.selStart = m1;
  state.document.selEnd = m2;
  deleteOrJoin(state, false);
  EXPECT_EQ(state.document.selStart, mark(3, 14));
  EXPECT_EQ(state.document.selEnd, mark(8, 1));
  EXPECT_EQ(state.document.lineCount, 9);
  EXPECT_TRUE(checkInvariants(state));
}

TEST(DeleteOrJoinAtLineEnd, FillModeStepsToTheNextLineAndKeepsTheBreak) {
  EditorState state;
  buildForm(state, {withAttrs("ab", "00", 0), withAttrs("cd", "00", 0)}, 1);
  plantEmptyChunkAfter(state, state.document.firstLineHead->nextLine);  // nothing for the step to trip over
  placeCursorAt(state, 1, 4);
  state.document.selStart = mark(1, 4);
  state.document.selEnd = mark(2, 1);
  deleteOrJoin(state, true);
  EXPECT_EQ(readForm(state).size(), 2u);
  EXPECT_EQ(state.document.lineCount, 2);
  // Saving was asked for, but no break was removed, so there is nothing to save.
  EXPECT_EQ(state.document.cutBufferFill, 0);
  EXPECT_EQ(state.document.cursorLine, 2);
  EXPECT_EQ(state.document.cursorColumn, 0);
  // The start mark follows the cursor to the next line; without that a selection loop would never
  // see the marks meet.
  EXPECT_EQ(state.document.selStart, mark(2, 0));
  EXPECT_EQ(state.document.currentLineHead, lineHeadAt(state.document, 2));
  EXPECT_EQ(state.document.currentChunk, lineHeadAt(state.document, 2));
  // The head holds one cell here and the cursor is in front of it. The empty chunk behind it plays
  // no part.
  EXPECT_EQ(state.document.chunkRemainder, 1);
  EXPECT_TRUE(checkInvariants(state));
}

TEST(DeleteOrJoinAtLineEnd, OnTheLastLineOnlyCollapsesTheSelection) {
  for (bool layout : {false, true}) {
    EditorState state;
    buildForm(state, {kNext, withAttrs("ab", "00", 0)});
    state.document.layoutMode = layout;
    placeCursorAt(state, 2, 5);
    state.document.selStart = mark(2, 5);
    state.document.selEnd = mark(2, 9);
    const std::int32_t charCount = state.document.charCount;
    deleteOrJoin(state, true);
    // With no line to join, the end mark is pulled to the start. The line is not padded to column
    // 5 either, so charCount stays.
    EXPECT_EQ(state.document.selEnd, mark(2, 5));
    EXPECT_EQ(state.document.charCount, charCount);
    EXPECT_EQ(state.document.cutBufferFill, 0);
    EXPECT_EQ(readForm(state)[1], withAttrs("ab", "00", 0));
  }
}

// Ctrl-Y in layout mode: deleteOrJoin from column 0 while each call lowers
// charCount by exactly 1.
void deleteLine(EditorState& state, std::int32_t line) {
  placeCursorAt(state, line, 0);
  std::int32_t before = 0;
  // Deleting a cell lowers charCount by 1 and goes on. Joining at column 0 needs no padding and
  // lowers it by 2, and at the end of the last line nothing changes, so both stop the loop. A line
  // of 40 cells takes 41 calls, the last of which removes its break.
  do {
    before = state.document.charCount;
    deleteOrJoin(state, false);
    EXPECT_TRUE(checkInvariants(state));
  } while (state.document.charCount == before - 1);
}

TEST(DeleteLineLoop, RemovesTheLineOrEmptiesTheLastOne) {
  struct Case {
    std::vector<FormLine> before;
    std::int32_t line;
    std::vector<FormLine> after;
  };
  const FormLine a = withAttrs("Name:____", "333330000", 0);
  const FormLine b = digits(40, '1', 2);
  const FormLine empty = withAttrs("", "", 2);
  const Case cases[] = {
      {{a, empty, b}, 2, {a, b}},                              // empty line: charCount -2, lineCount -1
      {{a, b, a}, 2, {a, a}},                                  // the line's cells, then its break
      {{b, a, empty}, 1, {a, empty}},                          // first line
      {{a, withAttrs("x", "0", 0), withAttrs("", "", 0)}, 3, {a, withAttrs("x", "0", 0), withAttrs("", "", 0)}},
      {{a, b, withAttrs("0123456789", "3333300000", 0)}, 3, {a, b, withAttrs("", "", 0)}},  // last line stays
  };
  for (int chunkCells : {35, 2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "chunks of " << chunkCells << ", line " << c.line << " of\n"
                                        << describe(c.before));
      EditorState state;
      buildForm(state, c.before, chunkCells);
      state.document.layoutMode = true;
      deleteLine(state, c.line);
      EXPECT_EQ(readForm(state), c.after);
      EXPECT_EQ(state.document.lineCount, static_cast<std::int32_t>(c.after.size()));
      EXPECT_TRUE(checkInvariants(state));
    }
  }
}

TEST(DeleteLineLoop, OnTheLastLineOfThreeWithTenCharacters) {
  EditorState state;
  buildForm(state, {FormLine{}, FormLine{}, digits(10)});
  state.document.layoutMode = true;
  state.document.selStart = mark(3, 2);
  state.document.selEnd = mark(3, 8);
  deleteLine(state, 3);
  // Breaks count between lines only: the form starts with 10 + 2 * 2 = 14 characters. Ten calls
  // remove the cells, the eleventh changes nothing, and the two breaks remain.
  EXPECT_EQ(state.document.charCount, 4);
  EXPECT_EQ(state.document.lineCount, 3);
  EXPECT_EQ(state.document.selStart, state.document.selEnd);
}

// The cut loop of a selection: deleteOrJoin with saving until the marks meet.
TEST(CutLoop, LayoutModeRemovesCellsAndBreaksIntoTheCutBuffer) {
  EditorState state;
  buildForm(state, {withAttrs("abcd", "3311", 2), withAttrs("efgh", "0000", 0)}, 3);
  state.document.layoutMode = true;
  // deleteOrJoin works at the cursor, so the cursor has to stand on the start mark before the loop
  // begins.
  placeCursorAt(state, 1, 2);
  state.document.selStart = mark(1, 2);
  state.document.selEnd = mark(2, 3);
  while (!(state.document.selStart == state.document.selEnd)) deleteOrJoin(state, true);
  EXPECT_EQ(readForm(state), (std::vector<FormLine>{withAttrs("abh", "330", 0)}));
  const std::vector<std::uint8_t> pairs(state.document.cutBufferHead->pairs, state.document.cutBufferHead->pairs + state.document.cutBufferFill);
  // Six calls leave six pairs in the order of removal: two cells, the break, three cells. The
  // break's 2 is the end attribute of the first line.
  EXPECT_EQ(pairs, (std::vector<std::uint8_t>{1, 'c', 1, 'd', 2 + kJoinMarker, 0, 0, 'e', 0, 'f', 0, 'g'}));
  EXPECT_TRUE(checkInvariants(state));
}

TEST(CutLoop, FillModeRemovesCellsButKeepsLineBreaks) {
  EditorState state;
  buildForm(state, {withAttrs("abcd", "0000", 0), withAttrs("efgh", "0000", 0)});
  placeCursorAt(state, 1, 2);
  state.document.selStart = mark(1, 2);
  state.document.selEnd = mark(2, 3);
  while (!(state.document.selStart == state.document.selEnd)) deleteOrJoin(state, true);
  EXPECT_EQ(readForm(state), (std::vector<FormLine>{withAttrs("ab", "00", 0), withAttrs("h", "0", 0)}));
  EXPECT_EQ(state.document.cutBufferFill, 10);
  EXPECT_TRUE(checkInvariants(state));
}

}  // namespace
}  // namespace kelmet::testing
