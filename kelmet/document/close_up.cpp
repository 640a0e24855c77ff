// Deleting inside a bounded run: the run closes up and keeps its width, so the
// runs behind it keep their columns.
#include "kelmet/document/cell_walk.h"
#include "kelmet/document/edit_steps.h"
#include "kelmet/document/editor_state.h"

namespace kelmet {

std::int32_t closeUpBoundedRun(EditorState& state, LineChunk* chunk, int offset) {
  const std::uint8_t runAttribute = chunk->attrs[offset];
  CellRef vacated{chunk, offset};
  CellRef cell = vacated;
  std::int32_t fieldEnd = state.cursorColumn + 2;
  while (nextCell(cell) && cell.attribute() == runAttribute) {
    vacated.character() = cell.character();
    vacated = cell;
    ++fieldEnd;
  }
  vacated.character() = ' ';
  return fieldEnd;
}

}  // namespace kelmet
