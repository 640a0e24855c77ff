// The cut buffer's blocks: a new block only when a pair arrives for a full one.
#include <gtest/gtest.h>

#include "kelmet/document/cut_buffer.h"
#include "tests/document/document_fixture.h"

namespace kelmet::testing {
namespace {

TEST(PushCutPair, TwentyPairsFillOneBlockAndThe21stOpensTheNext) {
  EditorState state;
  buildForm(state, {FormLine{}});
  ClipBlock* first = state.document.cutBufferHead;
  for (int i = 0; i < 20; ++i)
    pushCutPair(state, static_cast<std::uint8_t>('a' + i), CellAttribute{static_cast<std::uint8_t>(i % 4)});
  EXPECT_EQ(state.document.cutBufferHead, first);
  // The fill counts bytes, two to a pair: 20 pairs make 40, and the last pair, i = 19, sits at 38
  // and 39.
  EXPECT_EQ(state.document.cutBufferFill, 40);
  EXPECT_EQ(first->pairs[0], 0);    // attribute first
  EXPECT_EQ(first->pairs[1], 'a');  // then the character
  EXPECT_EQ(first->pairs[38], 19 % 4);
  EXPECT_EQ(first->pairs[39], 'a' + 19);
  EXPECT_TRUE(checkInvariants(state));

  // The marker shares the byte with the attribute: 2 plus kJoinMarker is stored as 0x12. The full
  // block stays linked behind the new head, and the fill counts the new head alone.
  pushCutPair(state, 0, CellAttribute{2 + kJoinMarker});
  EXPECT_NE(state.document.cutBufferHead, first);
  EXPECT_EQ(state.document.cutBufferHead->older, first);
  EXPECT_EQ(state.document.cutBufferFill, 2);
  EXPECT_EQ(state.document.cutBufferHead->pairs[0], 0x12);
  EXPECT_EQ(state.document.cutBufferHead->pairs[1], 0);
  EXPECT_EQ(first->older, nullptr);

  // With the join pair these 19 make 20 and fill the second block; the next pair opens a third,
  // which puts the first two links back.
  for (int i = 0; i < 19; ++i) pushCutPair(state, 'z', CellAttribute{0});
  EXPECT_EQ(state.document.cutBufferFill, 40);
  pushCutPair(state, 'z', CellAttribute{0});
  EXPECT_EQ(state.document.cutBufferHead->older->older, first);
  EXPECT_TRUE(checkInvariants(state));
}

}  // namespace
}  // namespace kelmet::testing
