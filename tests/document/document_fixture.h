// Shared helpers of the document tests: chunk layouts read back, empty chunks
// planted where only edits would leave them, and lines of digits. (Building a
// form and placing the cursor are in tests/support/form_builder.h.)
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "kelmet/document/cursor.h"
#include "kelmet/document/editor_state.h"
#include "tests/support/form_builder.h"
#include "tests/support/invariants.h"

namespace kelmet::testing {

// The chunk counts of a line, head first.
inline std::vector<int> chunkSizes(const EditorState& state, std::int32_t line) {
  std::vector<int> sizes;
  for (LineChunk* chunk = lineHeadAt(state.document, line); chunk != nullptr; chunk = chunk->nextChunk)
    sizes.push_back(chunk->count);
  return sizes;
}

// The k-th chunk (0 = head) of a line.
inline LineChunk* chunkOf(const EditorState& state, std::int32_t line, int k) {
  LineChunk* chunk = lineHeadAt(state.document, line);
  while (k-- > 0) chunk = chunk->nextChunk;
  return chunk;
}

// Links an empty chunk in behind `chunk` (as a split at a chunk boundary and a
// later join would). When `chunk` was the line's last, the empty chunk takes the
// end-of-line attribute.
inline void plantEmptyChunkAfter(EditorState& state, LineChunk* chunk) {
  LineChunk* empty = state.document.spareChunk;
  state.document.spareChunk = nullptr;
  empty->count = 0;
  empty->attrs[0] = endSlot(chunk);
  empty->prevChunk = chunk;
  empty->nextChunk = chunk->nextChunk;
  if (empty->nextChunk != nullptr) empty->nextChunk->prevChunk = empty;
  chunk->nextChunk = empty;
  newSpareChunk(state);
}

// A line of n cells "0123456789012..." with one attribute.
inline FormLine digits(int n, char attribute = '0', std::uint8_t endOfLine = 0) {
  FormLine line;
  for (int i = 0; i < n; ++i) line.text.push_back(static_cast<char>('0' + i % 10));
  line.attrs.assign(n, attribute);
  line.endOfLine = endOfLine;
  return line;
}

inline FormLine withAttrs(std::string text, std::string attrs, std::uint8_t endOfLine) {
  return FormLine{std::move(text), std::move(attrs), endOfLine};
}

inline FormPosition mark(std::int32_t line, std::int32_t column) { return FormPosition{line, column}; }

}  // namespace kelmet::testing

namespace kelmet {
inline void PrintTo(const FormPosition& m, std::ostream* out) { *out << "(" << m.line << "," << m.column << ")"; }
}  // namespace kelmet
