// Form building and reading for tests.
#include "tests/support/form_builder.h"

#include <sstream>

#include "kelmet/document/cursor.h"
#include "kelmet/document/editor_state.h"
#include "kelmet/document/line_walk.h"
#include "kelmet/document/view_positions.h"

namespace kelmet::testing {

void buildForm(EditorState& state, const std::vector<FormLine>& lines, int chunkCells) {
  createStore(state);
  state.document.lineCount = 1;
  state.document.charCount = 0;
  bool first = true;
  for (const FormLine& line : lines) {
    if (!first) startNextLine(state);
    first = false;
    for (std::size_t i = 0; i < line.text.size(); ++i) {
      const std::uint8_t attribute =
          i < line.attrs.size() ? static_cast<std::uint8_t>(line.attrs[i] - '0') : 0;
      if (chunkCells < kChunkCapacity && i > 0 && i % static_cast<std::size_t>(chunkCells) == 0)
        startNextChunk(state);
      appendCell(state, static_cast<std::uint8_t>(line.text[i]), CellAttribute{attribute});
      ++state.document.charCount;
    }
    setEndOfLine(state, line.endOfLine);
  }
  placeCursorAtStart(state);
}

void placeCursorAt(EditorState& state, LineNumber line, TextColumn column, LineNumber top) {
  if (top == 0) top = line <= state.view.layout.windowRows() ? 1 : line;
  state.document.cursorLine = line;
  state.document.cursorColumn = column;
  state.view.topLine = top;
  state.view.topLineHead = lineHeadAt(state.document, top);
  state.view.cursorRow = rowOfLine(top, line);
  state.view.leftColumn = leftColumnShowingAtRight(column);
  locateCursor(state);
}

std::vector<FormLine> readForm(const EditorState& state) {
  std::vector<FormLine> lines;
  for (LineChunk* head = state.document.firstLineHead; head != nullptr; head = nextLineOf(head)) {
    FormLine line;
    LinePosition at = LinePosition::start(head);
    for (; !at.atEnd(); at.advance()) {
      line.text.push_back(static_cast<char>(at.character()));
      line.attrs.push_back(static_cast<char>('0' + at.attribute()));
    }
    line.endOfLine = at.attribute();
    lines.push_back(line);
  }
  return lines;
}

void PrintTo(const FormLine& line, std::ostream* out) {
  *out << '"' << line.text << "\" [" << line.attrs << "] eol " << int(line.endOfLine);
}

std::string describe(const std::vector<FormLine>& lines) {
  std::ostringstream out;
  for (const FormLine& line : lines)
    out << '"' << line.text << "\" [" << line.attrs << "] eol " << int(line.endOfLine) << '\n';
  return out.str();
}

std::vector<FormLine> mixedForm() {
  return {
      {"Name:", "33333", 0},
      {"== a banana ==", "22222222222222", 2},
      {"Tel:______ Fax", "33331111113333", 0},
      {"a line to cut", "0000000000000", 0},
  };
}

}  // namespace kelmet::testing
