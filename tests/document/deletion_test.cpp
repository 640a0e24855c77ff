// Deletion under the cursor and the cell step of deleteOrJoin: the bounded
// close-up, plain deletion with its run repair, and freeing emptied chunks.
#include <gtest/gtest.h>

#include "kelmet/document/deletion.h"
#include "tests/document/document_fixture.h"

namespace kelmet::testing {
namespace {

enum class Op { del, deleteOrJoin };

struct DeleteCase {
  const char* name;
  FormLine before;
  std::int32_t column;
  bool layoutMode;
  Op op;
  FormLine after;
  // 0 when a bounded run closes up, since a space fills its last cell and the line keeps its
  // length, or when nothing is deleted; -1 when the cell really leaves the line.
  int charDelta;
  FormPosition marksBefore[2];
  FormPosition marksAfter[2];
  friend void PrintTo(const DeleteCase& c, std::ostream* out) { *out << c.name; }
};

class DeleteCell : public ::testing::TestWithParam<DeleteCase> {};

// Each case runs on chunks of 35, 3 and 1 cells with the same expected result, so the deleted
// cell, its neighbours and the end of its run share one chunk in the first pass and are spread
// over several in the others.
TEST_P(DeleteCell, RemovesOrClosesUp) {
  const DeleteCase& c = GetParam();
  for (int chunkCells : {35, 3, 1}) {
    SCOPED_TRACE(::testing::Message() << "chunks of " << chunkCells);
    EditorState state;
    const FormLine next{"next", "0000", 0};
    buildForm(state, {c.before, next}, chunkCells);
    state.document.layoutMode = c.layoutMode;
    state.document.selStart = c.marksBefore[0];
    state.document.selEnd = c.marksBefore[1];
    placeCursorAt(state, 1, c.column);
    const std::int32_t charCount = state.document.charCount;

    if (c.op == Op::del) {
      deleteUnderCursor(state);
      // Del marks the form modified exactly when it deletes something.
      EXPECT_EQ(state.document.modified, c.column < static_cast<std::int32_t>(c.before.text.size()));
    } else {
      deleteOrJoin(state, false);
      // The location fields stay valid for the cursor column.
      LineChunk* chunk = state.document.currentChunk;
      // Saved before locateCursor works the location out afresh from the cursor column; comparing
      // afterwards shows that a further deletion at the same position could go on without locating
      // again.
      const std::int32_t remainder = state.document.chunkRemainder;
      const std::int32_t offset = state.document.chunkOffset;
      locateCursor(state);
      EXPECT_EQ(chunk, state.document.currentChunk);
      EXPECT_EQ(remainder, state.document.chunkRemainder);
      EXPECT_EQ(offset, state.document.chunkOffset);
    }

    EXPECT_EQ(readForm(state), (std::vector<FormLine>{c.after, next}));
    EXPECT_EQ(state.document.charCount, charCount + c.charDelta);
    EXPECT_EQ(state.document.selStart, c.marksAfter[0]);
    EXPECT_EQ(state.document.selEnd, c.marksAfter[1]);
    EXPECT_TRUE(checkInvariants(state));
  }
}

const FormLine kField = withAttrs("ABCDef", "111122", 2);  // bounded field, then a label to the end

// A close-up moves marks right of the cursor up to and including the first column after the run:
// in kField, deleting at 3 takes 4 to 3 and leaves 5. A fill-mode cut at 0 or 1 brings an end mark
// beyond the run to 3, the run's end 4 less the deleted cell, from (1,6) as from (2,2). When a
// plain deletion removes a whole run, the run before it takes the attribute of what follows: 33122
// without the 1 becomes 2222, and 13 with end attribute 0 becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Table, DeleteCell,
    ::testing::Values(
        DeleteCase{"DelOnTheLastCellOfABoundedRunLeavesASpace", kField, 3, false, Op::del,
                   withAttrs("ABC ef", "111122", 2), 0, {{1, 4}, {1, 5}}, {{1, 3}, {1, 5}}},
        DeleteCase{"DelInsideABoundedRunClosesItUp", kField, 1, false, Op::del, withAttrs("ACD ef", "111122", 2), 0,
                   {{1, 2}, {1, 4}}, {{1, 1}, {1, 3}}},
        DeleteCase{"DelInLayoutModeStillClosesUp", kField, 1, true, Op::del, withAttrs("ACD ef", "111122", 2), 0,
                   {{1, 1}, {1, 5}}, {{1, 1}, {1, 5}}},
        DeleteCase{"DelOfAnOpenCellShortensTheLine", withAttrs("abc", "000", 0), 1, false, Op::del,
                   withAttrs("ac", "00", 0), -1, {{1, 1}, {1, 2}}, {{1, 1}, {1, 1}}},
        DeleteCase{"DelAtTheLineEndDoesNothing", withAttrs("abc", "000", 0), 3, false, Op::del,
                   withAttrs("abc", "000", 0), 0, {{1, 3}, {1, 4}}, {{1, 3}, {1, 4}}},
        DeleteCase{"DelPastTheLineEndDoesNothing", withAttrs("abc", "000", 0), 6, true, Op::del,
                   withAttrs("abc", "000", 0), 0, {{1, 3}, {1, 9}}, {{1, 3}, {1, 9}}},
        DeleteCase{"FillModeCutClosesUpAndPullsTheEndMarkBack", kField, 1, false, Op::deleteOrJoin,
                   withAttrs("ACD ef", "111122", 2), 0, {{1, 1}, {1, 6}}, {{1, 1}, {1, 3}}},
        DeleteCase{"FillModeCutPullsAnEndMarkOnALaterLineBack", kField, 0, false, Op::deleteOrJoin,
                   withAttrs("BCD ef", "111122", 2), 0, {{1, 0}, {2, 2}}, {{1, 0}, {1, 3}}},
        DeleteCase{"FillModeCutKeepsAnEndMarkInsideTheRun", kField, 0, false, Op::deleteOrJoin,
                   withAttrs("BCD ef", "111122", 2), 0, {{1, 0}, {1, 2}}, {{1, 0}, {1, 1}}},
        DeleteCase{"LayoutModeDeletesBoundedCellsPlainly", kField, 1, true, Op::deleteOrJoin,
                   withAttrs("ACDef", "11122", 2), -1, {{1, 1}, {1, 3}}, {{1, 1}, {1, 2}}},
        DeleteCase{"RemovingARunMergesItsNeighbours", withAttrs("abxcd", "33122", 2), 2, true, Op::deleteOrJoin,
                   withAttrs("abcd", "2222", 2), -1, {{1, 2}, {1, 3}}, {{1, 2}, {1, 2}}},
        DeleteCase{"RemovingTheLastCellRepairsFromTheEndOfLine", withAttrs("ab", "13", 0), 1, true,
                   Op::deleteOrJoin, withAttrs("a", "0", 0), -1, {{1, 0}, {1, 2}}, {{1, 0}, {1, 1}}},
        DeleteCase{"DeletingTheFirstCellOfALaterChunk", digits(7), 3, false, Op::deleteOrJoin,
                   withAttrs("012456", "000000", 0), -1, {{1, 3}, {1, 4}}, {{1, 3}, {1, 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The only cell of a chunk behind the line head: the chunk is freed and the line
// keeps its end-of-line attribute.
TEST(DeleteEmptiedChunk, FreesAChunkItEmptiesAndKeepsTheEndOfLineAttribute) {
  struct Case {
    int length;
    int chunkCells;
    std::int32_t column;
    // Cell counts, head first. Seven cells in chunks of 3 are stored as 3, 3, 1: deleting column 6
    // empties the last chunk, which goes, while column 3 only gives 3, 2, 1. A head emptied at
    // column 0 stays with count 0, because the line is reached through it.
    std::vector<int> chunksAfter;
  };
  const Case cases[] = {
      {36, 35, 35, {35}},          // last chunk
      {7, 3, 6, {3, 3}},           // last chunk of small ones
      {7, 3, 3, {3, 2, 1}},        // not emptied
      {3, 1, 1, {1, 1}},           // middle chunk
      {3, 1, 0, {0, 1, 1}},        // the line head stays, empty
  };
  for (const Op op : {Op::del, Op::deleteOrJoin}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << (op == Op::del ? "Del" : "deleteOrJoin") << ", length " << c.length
                                        << " in chunks of " << c.chunkCells << ", column " << c.column);
      EditorState state;
      FormLine line = digits(c.length, '2', 2);
      buildForm(state, {line, FormLine{}}, c.chunkCells);
      state.document.layoutMode = true;
      placeCursorAt(state, 1, c.column);
      if (op == Op::del) {
        deleteUnderCursor(state);
      } else {
        deleteOrJoin(state, false);
      }
      line.text.erase(c.column, 1);
      // All attributes of this line are equal, so dropping the last gives the same string as
      // dropping the one at the deleted column.
      line.attrs.pop_back();
      // The comparison covers endOfLine too. That attribute sits in the slot behind the last
      // chunk's cells, so when this chunk is freed, as with column 35 of 36, it has to pass to the
      // chunk before.
      EXPECT_EQ(readForm(state)[0], line);
      EXPECT_EQ(chunkSizes(state, 1), c.chunksAfter);
      EXPECT_TRUE(checkInvariants(state));
    }
  }
}

}  // namespace
}  // namespace kelmet::testing
