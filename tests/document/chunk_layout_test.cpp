// How a line is cut into chunks must never show: random runs of edits on one form
// stored in chunks of 35, 5, 2 and 1 cells give the same form, counters, marks and
// cursor after every step, and the store stays whole throughout.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "kelmet/document/deletion.h"
#include "kelmet/document/line_break.h"
#include "kelmet/document/insertion.h"
#include "tests/document/document_fixture.h"

namespace kelmet::testing {
namespace {

std::int32_t lineLength(const EditorState& state, std::int32_t line) {
  std::int32_t length = 0;
  for (LineChunk* chunk = lineHeadAt(state.document, line); chunk != nullptr; chunk = chunk->nextChunk) length += chunk->count;
  return length;
}

TEST(ChunkLayout, RandomEditsGiveTheSameFormInEveryLayout) {
  const std::vector<FormLine> form = {
      withAttrs("Name:______ Date:____", "333331111113333330000", 0), digits(37, '2', 2), withAttrs("", "", 0),
      withAttrs("abcdefgh", "11113333", 0), digits(12, '1', 2)};
  const int layouts[] = {35, 5, 2, 1};
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 random(seed);
    std::vector<std::unique_ptr<EditorState>> states;
    for (int cells : layouts) {
      states.push_back(std::make_unique<EditorState>());
      buildForm(*states.back(), form, cells);
    }
    for (int step = 0; step < 400; ++step) {
      const EditorState& model = *states[0];
      const std::int32_t line = std::uniform_int_distribution<std::int32_t>(1, model.document.lineCount)(random);
      const std::int32_t column =
          std::uniform_int_distribution<std::int32_t>(0, lineLength(model, line) + 3)(random);
      const bool layout = random() % 3 != 0;
      const int op = static_cast<int>(random() % 10);
      const std::uint8_t character = static_cast<std::uint8_t>('A' + random() % 26);
      const Insertion mode = static_cast<Insertion>(random() % 3);
      const bool save = random() % 2 == 0;
      // Marks somewhere around the cursor, in order.
      FormPosition a{std::max(1, line - 1 + static_cast<int>(random() % 3)), static_cast<std::int32_t>(random() % 50)};
      FormPosition b{std::max(1, line - 1 + static_cast<int>(random() % 3)), static_cast<std::int32_t>(random() % 50)};
      if (before(b, a)) std::swap(a, b);
      // deleteOrJoin runs for a cut: the selection starts at the cursor and is not
      // empty, and in fill mode a cut stops at a line end unless it goes on below.
      if (op >= 6 && op < 8) {
        a = FormPosition{line, column};
        if (!layout && column >= lineLength(model, line)) {
          b = FormPosition{line + 1, b.column};
        } else if (!before(a, b)) {
          b = FormPosition{line, column + 1};
        }
      }
      SCOPED_TRACE(::testing::Message() << "seed " << seed << " step " << step << ": op " << op << " at (" << line
                                        << "," << column << ")" << (layout ? " layout" : " fill"));
      for (auto& s : states) {
        EditorState& state = *s;
        state.document.layoutMode = layout;
        state.document.selStart = a;
        state.document.selEnd = b;
        placeCursorAt(state, line, column);
        if (op < 4) {
          insertCell(state, mode, character);
        } else if (op < 6) {
          deleteUnderCursor(state);
        } else if (op < 8) {
          deleteOrJoin(state, save);
        } else if (op < 9 && state.document.lineCount < 40) {
          splitLine(state);
        } else if (layout) {
          // Ctrl-Y
          placeCursorAt(state, line, 0);
          std::int32_t charCount = 0;
          do {
            charCount = state.document.charCount;
            deleteOrJoin(state, false);
          } while (state.document.charCount == charCount - 1);
        }
        ASSERT_TRUE(checkInvariants(state)) << describe(readForm(state));
      }
      for (std::size_t i = 1; i < states.size(); ++i) {
        const EditorState& other = *states[i];
        SCOPED_TRACE(::testing::Message() << "chunks of " << layouts[i]);
        ASSERT_EQ(readForm(other), readForm(model)) << describe(readForm(model));
        ASSERT_EQ(other.document.charCount, model.document.charCount);
        ASSERT_EQ(other.document.selStart, model.document.selStart);
        ASSERT_EQ(other.document.selEnd, model.document.selEnd);
        ASSERT_EQ(other.document.cursorLine, model.document.cursorLine);
        ASSERT_EQ(other.document.cutBufferFill, model.document.cutBufferFill);
      }
    }
  }
}

}  // namespace
}  // namespace kelmet::testing
