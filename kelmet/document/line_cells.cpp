// Reading lines as plain strings and typing into them in overwrite mode.
#include "kelmet/document/line_cells.h"

#include "kelmet/document/cursor.h"
#include "kelmet/document/editor_state.h"
#include "kelmet/document/insertion.h"
#include "kelmet/document/line_walk.h"

namespace kelmet {

void forEachLine(const EditorState& state, const std::function<void(std::int32_t, const LineCells&)>& visit) {
  LineCells cells;
  std::int32_t number = 1;
  for (LineChunk* head = state.firstLineHead; head != nullptr; head = nextLineOf(head), ++number) {
    cells.characters.clear();
    cells.attributes.clear();
    LinePosition cell = LinePosition::start(head);
    for (; !cell.atEnd(); cell.advance()) {
      cells.characters.push_back(static_cast<char>(cell.character()));
      cells.attributes.push_back(static_cast<char>(cell.attribute()));
    }
    cells.endAttribute = cell.attribute();
    visit(number, cells);
    if (number >= state.lineCount) break;
  }
}

void overwriteCells(EditorState& state, std::int32_t line, std::int32_t column, std::string_view characters) {
  state.cursorLine = line;
  state.currentLineHead = lineHeadAt(state, line);
  for (const char character : characters) {
    state.cursorColumn = column++;
    locateCursorInLine(state);
    insertCell(state, Insertion::overwrite, static_cast<std::uint8_t>(character));
  }
  state.cursorColumn = column;
}

}  // namespace kelmet
