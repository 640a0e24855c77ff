// Large forms for the benchmarks, built through the store's steps the way
// loading fills it: every chunk of a line but its last full. (The benchmarks are built without the test support
// library, whose form builder serves the tests.)
#pragma once

#include <cstdint>
#include <string>

#include "kelmet/document/cursor.h"
#include "kelmet/document/editor_state.h"
#include "kelmet/document/line_chunk.h"

namespace kelmet::bench {

// One line: its characters, one attribute digit ('0'-'3') per character, and its
// end-of-line attribute.
struct BenchLine {
  std::string text;
  std::string attrs;
  std::uint8_t endOfLine = 0;
};

// Fills a fresh state (createStore has not run) with `count` lines (at least one);
// line(n) gives line n, counted from 0, as a const BenchLine& (it may refill and
// return the same object every time). lineCount and charCount are set, the cursor
// is at line 1 column 0 with the window at the top, and insert mode is on.
template <typename Line>
void buildBenchForm(EditorState& state, long count, Line&& line) {
  createStore(state);
  state.document.lineCount = 1;
  state.document.charCount = 0;
  for (long n = 0; n < count; ++n) {
    if (n > 0) startNextLine(state);
    const BenchLine& shape = line(n);
    for (std::size_t i = 0; i < shape.text.size(); ++i) {
      const CellAttribute attribute{static_cast<std::uint8_t>(shape.attrs[i] - '0')};
      appendCell(state, static_cast<std::uint8_t>(shape.text[i]), attribute);
    }
    state.document.charCount += static_cast<std::int32_t>(shape.text.size());
    setEndOfLine(state, shape.endOfLine);
  }
  state.document.lastLineHead = state.document.currentLineHead;  // as loading leaves it
  placeCursorAtStart(state);
  state.document.insertMode = true;
}

}  // namespace kelmet::bench
