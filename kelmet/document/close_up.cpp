// Deleting inside a bounded run: the run closes up and keeps its width, so the
// runs behind it keep their columns.
#include "kelmet/document/edit_steps.h"
#include "kelmet/document/editor_state.h"
#include "kelmet/document/line_walk.h"

namespace kelmet {

std::int32_t closeUpBoundedRun(EditorState& state, LineChunk* chunk, int offset) {
  const std::uint8_t runAttribute = chunk->attrs[offset];
  LinePosition vacated{chunk, offset, state.cursorColumn};
  LinePosition cell = vacated;
  for (cell.advance(); !cell.atEnd() && cell.attribute() == runAttribute; cell.advance()) {
    vacated.setCharacter(cell.character());
    vacated = cell;
  }
  vacated.setCharacter(' ');
  const std::int32_t fieldEnd = vacated.column + 2;
  return fieldEnd;
}

}  // namespace kelmet
