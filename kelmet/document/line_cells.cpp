// Reading lines as plain strings and typing into them in overwrite mode.
#include "kelmet/document/line_cells.h"

#include "kelmet/document/cell_walk.h"
#include "kelmet/document/cursor.h"
#include "kelmet/document/editor_state.h"
#include "kelmet/document/insertion.h"

namespace kelmet {

void forEachLine(const EditorState& state, const std::function<void(std::int32_t, const LineCells&)>& visit) {
  LineCells cells;
  std::int32_t number = 1;
  for (LineChunk* head = state.firstLineHead; head != nullptr; head = head->nextLine, ++number) {
    cells.characters.clear();
    cells.attributes.clear();
    CellRef cell = cellAtOrAfter(head, 0);
    if (cell.index < cell.chunk->count) {
      do {
        cells.characters.push_back(static_cast<char>(cell.character()));
        cells.attributes.push_back(static_cast<char>(cell.attribute()));
      } while (nextCell(cell));
      cell = cellAtOrAfter(cell.chunk, cell.index + 1);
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
    insertCell(state, InsertMode::overwrite, static_cast<std::uint8_t>(character));
  }
  state.cursorColumn = column;
}

}  // namespace kelmet
