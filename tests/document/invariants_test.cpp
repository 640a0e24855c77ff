// The invariant checker itself: it must notice each kind of damage it exists for.
#include <gtest/gtest.h>

#include <functional>

#include "tests/document/document_fixture.h"

namespace kelmet::testing {
namespace {

// Damages small valid forms by hand and expects the checker to fail. The damage table also looks
// for a piece of the failure text, since a failure for some other reason would prove nothing. The
// later tests switch single checks on and off, through the second argument of checkInvariants or
// the InvariantOptions handed to checkStore.
TEST(InvariantChecker, AcceptsABuiltFormAndReportsEachKindOfDamage) {
  struct Case {
    const char* damage;
    std::function<void(EditorState&)> apply;
    const char* message;  // part of the failure text
  };
  const Case cases[] = {
      {"charCount", [](EditorState& s) { s.document.charCount += 1; }, "charCount"},
      {"lineCount", [](EditorState& s) { s.document.lineCount = 7; }, "lineCount"},
      {"run invariant", [](EditorState& s) { s.document.firstLineHead->attrs[0] = 2; }, "line 1 column 1"},
      {"bounded end of line", [](EditorState& s) { endSlot(lineHeadAt(s.document, 3)) = 1; }, "line 3 column 0"},
      {"attribute value", [](EditorState& s) { lineHeadAt(s.document, 2)->attrs[2] = 7; }, "line 2 column 2: attribute 7"},
      {"prevChunk", [](EditorState& s) { chunkOf(s, 2, 2)->prevChunk = chunkOf(s, 2, 0); }, "prevChunk"},
      {"prevLine", [](EditorState& s) { lineHeadAt(s.document, 3)->prevLine = s.document.firstLineHead; }, "prevLine"},
      {"count", [](EditorState& s) { chunkOf(s, 2, 1)->count = 36; }, "count 36"},
      {"chunk cycle", [](EditorState& s) { chunkOf(s, 2, 3)->nextChunk = chunkOf(s, 2, 0); }, "already linked"},
      {"spare linked", [](EditorState& s) { s.document.spareChunk = chunkOf(s, 2, 3); }, "spare"},
      {"selection order", [](EditorState& s) { s.document.selStart = FormPosition{2, 5}; s.document.selEnd = FormPosition{2, 4}; }, "selStart"},
      {"cut buffer fill", [](EditorState& s) { s.document.cutBufferFill = 3; }, "cutBufferFill"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    EditorState state;
    buildForm(state, {withAttrs("Name:__", "3333300", 0), digits(10, '2', 2), withAttrs("", "", 2)}, 3);
    ASSERT_TRUE(checkInvariants(state));
    LineChunk* spare = state.document.spareChunk;
    LineChunk* cycleEnd = chunkOf(state, 2, 3);
    c.apply(state);
    const ::testing::AssertionResult result = checkInvariants(state);
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find(c.message), std::string::npos) << result.message();
    // Undo what the destructor would trip over.
    state.document.spareChunk = spare;
    // Cases that left the spare, this link and the count alone get back the values they already
    // have.
    cycleEnd->nextChunk = nullptr;
    chunkOf(state, 2, 1)->count = 3;
  }
}

TEST(InvariantChecker, NormalisationAndEmptyChunksOnlyWhenAsked) {
  EditorState state;
  buildForm(state, {withAttrs("ab", "20", 0)});  // as a file may hold it
  EXPECT_FALSE(checkInvariants(state));
  EXPECT_TRUE(checkInvariants(state, false));
  plantEmptyChunkAfter(state, state.document.firstLineHead);
  EXPECT_TRUE(checkInvariants(state, false));
  // The line still breaks the run rule (a 2 before a 0 has to be a 3), so that check is off and
  // the planted chunk alone makes the call fail.
  InvariantOptions strict;
  strict.normalised = false;
  strict.emptyChunksBehindHeads = false;
  EXPECT_FALSE(checkStore(state, strict));
}

TEST(InvariantChecker, WindowOnlyWhenAsked) {
  EditorState state;
  buildForm(state, std::vector<FormLine>(30, FormLine{}));
  InvariantOptions window;
  window.window = true;
  state.view.topLineHead = lineHeadAt(state.document, 4);
  state.document.cursorLine = 10;
  state.view.cursorRow = 8;
  EXPECT_TRUE(checkStore(state, window));
  state.view.cursorRow = 9;
  EXPECT_TRUE(checkInvariants(state));
  EXPECT_FALSE(checkStore(state, window));
}

}  // namespace
}  // namespace kelmet::testing
