// Reading lines as plain strings and typing into them in overwrite mode.
#include "kelmet/document/line_cells.h"

#include "kelmet/document/editor_state.h"
#include "kelmet/document/line_walk.h"

namespace kelmet {

// Carries text between the chunk store and plain strings, stepping over cells with the line
// walker. forEachLine refills the same LineCells for each line, so a visitor must copy whatever it
// keeps after the call returns. overwriteCells replaces characters in place through the walker and
// hands what is left over to the store's append steps, which work on the document's current line.
void forEachLine(const EditorState& state, const std::function<void(std::int32_t, const LineCells&)>& visit) {
  LineCells cells;
  std::int32_t number = 1;
  for (LineChunk* head = state.document.firstLineHead; head != nullptr; head = nextLineOf(head), ++number) {
    cells.characters.clear();
    cells.attributes.clear();
    LinePosition cell = LinePosition::start(head);
    for (; !cell.atEnd(); cell.advance()) {
      cells.characters.push_back(static_cast<char>(cell.character()));
      cells.attributes.push_back(static_cast<char>(cell.attribute()));
    }
    cells.endAttribute = cell.attribute();
    visit(number, cells);
    if (number >= state.document.lineCount) break;
  }
}

void overwriteCells(EditorState& state, LineChunk* head, std::int32_t column, std::string_view characters) {
  DocumentState& document = state.document;
  LinePosition at = LinePosition::at(head, column);
  std::size_t i = 0;
  for (; i < characters.size() && !at.atEnd(); ++i, at.advance()) at.setCharacter(static_cast<std::uint8_t>(characters[i]));
  if (i == characters.size()) return;
  // Past the line's end: append to the line's last chunk with the store's steps.
  const std::uint8_t endOfLine = at.attribute();
  // appendCell stores into currentChunk, which must be the line's last chunk; the walker stopped
  // at the end position, so at.chunk is that one.
  document.currentLineHead = head;
  document.currentChunk = at.chunk;
  for (; i < characters.size(); ++i) {
    appendCell(state, static_cast<std::uint8_t>(characters[i]), CellAttribute{endOfLine});
    ++document.charCount;
  }
  // The first appended cell took the old end slot or opened a new chunk, so the saved attribute
  // has to be written back behind the last cell.
  setEndOfLine(state, endOfLine);
}

}  // namespace kelmet
