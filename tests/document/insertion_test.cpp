// insertCell: overwrite, field-bounded insertion, plain insertion and appending
// past the line's end, each on several chunk layouts of the same line.
#include <gtest/gtest.h>

#include "kelmet/document/insertion.h"
#include "tests/document/document_fixture.h"

namespace kelmet::testing {
namespace {

struct InsertCase {
  const char* name;
  FormLine before;
  std::int32_t column;
  bool layoutMode;
  Insertion mode;
  char character;
  FormLine after;
  int charDelta;
  FormPosition marksBefore[2];
  FormPosition marksAfter[2];
  friend void PrintTo(const InsertCase& c, std::ostream* out) { *out << c.name; }
};

class InsertCell : public ::testing::TestWithParam<InsertCase> {};

TEST_P(InsertCell, PutsTheCharacterAndKeepsTheLocation) {
  const InsertCase& c = GetParam();
  for (int chunkCells : {35, 3, 1}) {
    SCOPED_TRACE(::testing::Message() << "chunks of " << chunkCells);
    EditorState state;
    buildForm(state, {c.before, FormLine{"next", "0000", 0}}, chunkCells);
    state.document.layoutMode = c.layoutMode;
    state.document.selStart = c.marksBefore[0];
    state.document.selEnd = c.marksBefore[1];
    placeCursorAt(state, 1, c.column);
    const std::int32_t charCount = state.document.charCount;

    insertCell(state, c.mode, static_cast<std::uint8_t>(c.character));

    EXPECT_EQ(readForm(state)[0], c.after);
    EXPECT_EQ(state.document.charCount, charCount + c.charDelta);
    EXPECT_EQ(state.document.selStart, c.marksAfter[0]);
    EXPECT_EQ(state.document.selEnd, c.marksAfter[1]);
    // The location designates the cell that now holds the character.
    EXPECT_EQ(state.document.cursorColumn, c.column);
    EXPECT_EQ(state.document.currentChunk->chars[state.document.chunkOffset], static_cast<std::uint8_t>(c.character));
    EXPECT_EQ(state.document.chunkRemainder, state.document.currentChunk->count - state.document.chunkOffset);
    EXPECT_TRUE(checkInvariants(state));
  }
}

const FormLine kField = withAttrs("ABCDef", "111122", 2);  // bounded field, then a label to the end

INSTANTIATE_TEST_SUITE_P(
    Table, InsertCell,
    ::testing::Values(
        InsertCase{"BoundedPushesTheRunsLastCharacterOut", kField, 1, false, Insertion::typed, 'x',
                   withAttrs("AxBCef", "111122", 2), 0, {{1, 2}, {1, 4}}, {{1, 3}, {1, 4}}},
        InsertCase{"BoundedLastCellIsReplaced", kField, 3, false, Insertion::typed, 'x',
                   withAttrs("ABCxef", "111122", 2), 0, {{1, 3}, {1, 5}}, {{1, 3}, {1, 5}}},
        InsertCase{"LayoutModeTypingIsStillBounded", kField, 1, true, Insertion::typed, 'x',
                   withAttrs("AxBCef", "111122", 2), 0, {{1, 0}, {1, 3}}, {{1, 0}, {1, 4}}},
        InsertCase{"LayoutModePasteGrowsTheLine", kField, 2, true, Insertion::pasted, 'x',
                   withAttrs("ABxCDef", "1111122", 2), 1, {{1, 2}, {1, 4}}, {{1, 2}, {1, 5}}},
        InsertCase{"FillModePasteIsBounded", kField, 2, false, Insertion::pasted, 'x',
                   withAttrs("ABxCef", "111122", 2), 0, {{1, 2}, {1, 4}}, {{1, 2}, {1, 4}}},
        InsertCase{"PlainInsertionGrowsTheLine", withAttrs("ab", "00", 0), 1, false, Insertion::typed, 'x',
                   withAttrs("axb", "000", 0), 1, {{1, 1}, {1, 2}}, {{1, 1}, {1, 3}}},
        InsertCase{"NewCharacterTakesTheAttributeOfTheOneAfter", withAttrs("Nm__", "3300", 0), 2, false,
                   Insertion::typed, 'x', withAttrs("Nmx__", "33000", 0), 1, {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}},
        InsertCase{"HeaderCellsAreNotProtectedHere", withAttrs("ab", "22", 2), 0, false, Insertion::typed, 'x',
                   withAttrs("xab", "222", 2), 1, {{1, 0}, {1, 1}}, {{1, 0}, {1, 2}}},
        InsertCase{"FivePastTheEndPadsWithTheEndOfLineAttribute", withAttrs("ab", "11", 2), 7, false,
                   Insertion::typed, 'x', withAttrs("ab     x", "11222222", 2), 6, {{1, 7}, {1, 9}},
                   {{1, 7}, {1, 10}}},
        InsertCase{"OverwritePastTheEndAppendsButLeavesTheMarks", withAttrs("ab", "11", 2), 7, false,
                   Insertion::overwrite, 'x', withAttrs("ab     x", "11222222", 2), 6, {{1, 7}, {1, 9}},
                   {{1, 7}, {1, 9}}},
        InsertCase{"AtTheLineEndAppends", withAttrs("ab", "00", 0), 2, false, Insertion::typed, 'x',
                   withAttrs("abx", "000", 0), 1, {{1, 2}, {1, 3}}, {{1, 2}, {1, 4}}},
        InsertCase{"IntoAnEmptyLine", withAttrs("", "", 2), 0, true, Insertion::pasted, 'x',
                   withAttrs("x", "2", 2), 1, {{1, 0}, {1, 1}}, {{1, 0}, {1, 2}}},
        InsertCase{"OverwriteChangesOnlyTheCharacter", kField, 1, false, Insertion::overwrite, 'x',
                   withAttrs("AxCDef", "111122", 2), 0, {{1, 1}, {1, 3}}, {{1, 1}, {1, 3}}},
        InsertCase{"CodeZeroIsACharacterLikeAnyOther", withAttrs("ab", "00", 0), 1, false, Insertion::typed,
                   '\0', withAttrs(std::string("a\0b", 3), "000", 0), 1, {{1, 0}, {1, 0}}, {{1, 0}, {1, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Plain insertion into full chunks: the full chunk's last cell moves on to the
// following chunk, or to a new one behind it or between two full ones.
TEST(InsertCellIntoFullChunks, SpillsTheLastCellOnwards) {
  struct Case {
    int length;
    std::int32_t column;
    std::vector<int> chunksAfter;
  };
  const Case cases[] = {
      {35, 10, {35, 1}},      // full last chunk: a new last chunk with the old 35th cell
      {35, 34, {35, 1}},      // on the full chunk's last cell
      {70, 10, {35, 1, 35}},  // full chunk followed by a full chunk: a one-cell middle chunk
      {70, 40, {35, 35, 1}},  //
      {45, 10, {35, 11}},     // the following chunk has room
      {40, 35, {35, 6}},      // on the first cell of the chunk behind the head
      {35, 35, {35, 1}},      // at the end of a full line
      {35, 37, {35, 3}},      // past the end of a full line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "length " << c.length << " column " << c.column);
    EditorState state;
    FormLine line = digits(c.length, '2', 2);
    buildForm(state, {line});
    placeCursorAt(state, 1, c.column);
    insertCell(state, Insertion::typed, 'x');

    if (c.column > c.length) {
      line.text.append(c.column - c.length, ' ');
      line.attrs.append(c.column - c.length, '2');
    }
    line.text.insert(line.text.begin() + c.column, 'x');
    line.attrs.push_back('2');
    EXPECT_EQ(readForm(state)[0], line);
    EXPECT_EQ(chunkSizes(state, 1), c.chunksAfter);
    EXPECT_EQ(state.document.currentChunk->chars[state.document.chunkOffset], 'x');
    EXPECT_EQ(state.document.chunkRemainder, state.document.currentChunk->count - state.document.chunkOffset);
    EXPECT_TRUE(checkInvariants(state));
  }
}

// A paste puts its characters one after the other at the same position without
// locating again: each goes in front of the one before.
TEST(InsertCellIntoFullChunks, RepeatedInsertionAtOnePositionWithoutLocating) {
  for (std::int32_t column = 0; column <= 72; ++column) {
    SCOPED_TRACE(::testing::Message() << "column " << column);
    EditorState state;
    FormLine line = digits(70);
    buildForm(state, {line});
    state.document.layoutMode = true;
    placeCursorAt(state, 1, column);
    for (char c : std::string("cba")) insertCell(state, Insertion::pasted, static_cast<std::uint8_t>(c));
    if (column > 70) {
      line.text.append(column - 70, ' ');
      line.attrs.append(column - 70, '0');
    }
    line.text.insert(column, "abc");
    line.attrs.append(3, '0');
    EXPECT_EQ(readForm(state)[0], line);
    EXPECT_TRUE(checkInvariants(state));
  }
}

}  // namespace
}  // namespace kelmet::testing
