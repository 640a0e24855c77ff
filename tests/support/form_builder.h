// Building a form directly in a fresh state's line store, and reading it back,
// so that tests of the document and the commands need no files.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "kelmet/document/form_position.h"

namespace kelmet {
struct EditorState;
}

namespace kelmet::testing {

// One line: its characters, one attribute digit ('0'-'3') per character (empty:
// all 0), and its end-of-line attribute.
struct FormLine {
  std::string text;
  std::string attrs;
  std::uint8_t endOfLine = 0;
  friend bool operator==(const FormLine&, const FormLine&) = default;
};

// gtest printing of a line.
void PrintTo(const FormLine& line, std::ostream* out);

// Fills a fresh state (createStore has not run) with the lines, as loading would:
// every chunk but a line's last full, lineCount and charCount set, the cursor at
// line 1 column 0 with the window at the top. With chunkCells below 35 each line
// is stored in chunks of that many cells instead.
void buildForm(EditorState& state, const std::vector<FormLine>& lines, int chunkCells = 35);

// Places the cursor at (line, column) as the window shows it: with the window's
// first line `top` (0: line 1, or the cursor's line when it lies below the first
// window), scrolled sideways only as far as the column needs; then locates it,
// as the edit steps expect.
void placeCursorAt(EditorState& state, LineNumber line, TextColumn column, LineNumber top = 0);

// The form in the store, line by line.
std::vector<FormLine> readForm(const EditorState& state);

// Printable form of a line list for failure messages.
std::string describe(const std::vector<FormLine>& lines);

// A small form with a line of every kind, for tests that run keys over all of
// them: an open field after a label, a label line, a bounded field with a label
// behind it, and a plain line (an 'a' in labels and in fields).
std::vector<FormLine> mixedForm();

}  // namespace kelmet::testing
