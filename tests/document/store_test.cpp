// The chunk store: appending across the chunk capacity and the run repair walk.
#include <gtest/gtest.h>

#include "tests/document/document_fixture.h"

namespace kelmet::testing {
namespace {

TEST(AppendCell, The36thCellOpensASecondChunkAndTheFirstKeeps35) {
  EditorState state;
  buildForm(state, {digits(35, '2', 2)});
  EXPECT_EQ(chunkSizes(state, 1), (std::vector<int>{35}));
  EXPECT_EQ(state.document.firstLineHead->attrs[35], 2);  // end slot of a full chunk

  state.document.currentChunk = state.document.firstLineHead;
  LineChunk* spare = state.document.spareChunk;
  appendCell(state, 'x', CellAttribute{2});
  EXPECT_EQ(chunkSizes(state, 1), (std::vector<int>{35, 1}));
  EXPECT_EQ(state.document.currentChunk, spare);  // the spare became the new chunk...
  EXPECT_EQ(spare->prevChunk, state.document.firstLineHead);
  EXPECT_NE(state.document.spareChunk, spare);  // ...and a new spare was made
  EXPECT_EQ(state.document.spareChunk->count, 0);
  EXPECT_EQ(spare->chars[0], 'x');
  endSlot(state.document.currentChunk) = 2;
  ++state.document.charCount;
  EXPECT_TRUE(checkInvariants(state));
}

// Each case: a line (cells and end-of-line attribute), the column the walk starts
// from (the line's length: its end slot), the chunk size the line is stored in,
// whether an empty chunk sits behind its first chunk, and the attributes after.
struct NormaliseCase {
  const char* name;
  const char* attrs;
  std::uint8_t endOfLine;
  int from;
  int chunkCells;
  bool emptyChunk;
  const char* expected;
  std::uint8_t expectedEnd;
  friend void PrintTo(const NormaliseCase& c, std::ostream* out) { *out << c.name; }
};

class NormaliseRuns : public ::testing::TestWithParam<NormaliseCase> {};

TEST_P(NormaliseRuns, RepairsTheCellsBeforeTheStart) {
  const NormaliseCase& c = GetParam();
  EditorState state;
  const std::string attrs = c.attrs;
  buildForm(state, {withAttrs(std::string(attrs.size(), 'a'), attrs, c.endOfLine)}, c.chunkCells);
  if (c.emptyChunk) plantEmptyChunkAfter(state, state.document.firstLineHead);
  // The start position as locateCursor finds it, end slot included.
  placeCursorAt(state, 1, c.from);
  const int index = state.document.chunkRemainder > 0 ? state.document.chunkOffset : state.document.currentChunk->count;
  normaliseRuns(state.document, index);
  const FormLine after = readForm(state)[0];
  EXPECT_EQ(after.attrs, c.expected);
  EXPECT_EQ(after.endOfLine, c.expectedEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NormaliseRuns,
    ::testing::Values(
        NormaliseCase{"HeadAtZeroChangesNothing", "2211", 0, 0, 35, false, "2211", 0},
        NormaliseCase{"HeaderBeforeFieldBecomesBounded", "2211", 0, 4, 35, false, "3300", 0},
        NormaliseCase{"FieldBeforeHeaderBecomesBounded", "0022", 2, 4, 35, false, "1122", 2},
        NormaliseCase{"PropagationStopsAtTheNextBoundedCell", "13301", 0, 4, 35, false, "13311", 0},
        NormaliseCase{"BoundedCellOfTheOtherKindStopsTheWalk", "3312", 2, 3, 35, false, "3312", 2},
        NormaliseCase{"LineEndingInALabelWithAnEmptyField", "22", 0, 2, 35, false, "33", 0},
        NormaliseCase{"BoundedStartStopsAtTheFirstBoundedCell", "3311", 0, 2, 35, false, "3311", 0},
        NormaliseCase{"MergesAcrossChunks", "301", 0, 3, 1, false, "300", 0},
        NormaliseCase{"WalksAcrossOneCellChunks", "2211", 0, 4, 1, false, "3300", 0},
        NormaliseCase{"StepsOverAnEmptyChunk", "2211", 0, 4, 2, true, "3300", 0},
        NormaliseCase{"StopsAtTheLineHeadOfAnEmptyLine", "", 2, 0, 35, false, "", 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LocateCursor, FindsColumnsAcrossChunksAndEmptyChunks) {
  struct Case {
    int chunkCells;
    bool emptyAfterFirst;
    int length;
    int column;
    int expectedChunk;  // index in the chain, head 0
    int expectedRemainder;
  };
  const Case cases[] = {
      {35, false, 0, 0, 0, 0},    {35, false, 0, 5, 0, -5},   {35, false, 40, 35, 1, 5},
      {35, false, 40, 40, 1, 0},  {35, false, 40, 34, 0, 1},  {35, false, 40, 43, 1, -3},
      {35, false, 35, 35, 0, 0},  {2, true, 4, 2, 2, 2},      {2, true, 4, 1, 0, 1},
      {2, true, 4, 4, 2, 0},      {2, true, 2, 2, 1, 0},      {3, false, 9, 3, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "chunks of " << c.chunkCells << (c.emptyAfterFirst ? " with empty" : "")
                                      << ", length " << c.length << ", column " << c.column);
    EditorState state;
    buildForm(state, {FormLine{}, digits(c.length)}, c.chunkCells);
    if (c.emptyAfterFirst) plantEmptyChunkAfter(state, chunkOf(state, 2, 0));
    // Line 2 is found from the window's top line through cursorRow.
    placeCursorAt(state, 2, c.column);
    EXPECT_EQ(state.document.currentLineHead, lineHeadAt(state.document, 2));
    EXPECT_EQ(state.document.currentChunk, chunkOf(state, 2, c.expectedChunk));
    EXPECT_EQ(state.document.chunkRemainder, c.expectedRemainder);
    if (c.expectedRemainder > 0) {
      EXPECT_EQ(state.document.chunkOffset, state.document.currentChunk->count - c.expectedRemainder);
    }
  }
}

TEST(LocateCursor, StartsFromTheWindowsTopLine) {
  EditorState state;
  buildForm(state, {digits(1), digits(2), digits(3), digits(4)});
  state.view.topLineHead = lineHeadAt(state.document, 2);
  state.view.cursorRow = 4;  // third row of the window: line 4
  state.document.cursorColumn = 1;
  locateCursor(state);
  EXPECT_EQ(state.document.currentLineHead, lineHeadAt(state.document, 4));
  EXPECT_EQ(state.document.chunkRemainder, 3);
}

}  // namespace
}  // namespace kelmet::testing
