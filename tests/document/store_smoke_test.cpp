// A first check that the store builds and reads back.
#include <gtest/gtest.h>

#include "kelmet/document/editor_state.h"
#include "tests/support/form_builder.h"

namespace kelmet::testing {
namespace {

TEST(StoreSmoke, BuildAndReadBackAcrossChunks) {
  EditorState state;
  std::vector<FormLine> lines = {{"Name:_____", "3333300000", 0}, {std::string(40, 'x'), std::string(40, '2'), 2}, {"", "", 0}};
  buildForm(state, lines);
  EXPECT_EQ(readForm(state), lines);
  EXPECT_EQ(state.lineCount, 3);
  EXPECT_EQ(state.charCount, 10 + 2 + 40 + 2);
  EXPECT_EQ(state.firstLineHead->nextLine->count, 35);
}

}  // namespace
}  // namespace kelmet::testing
