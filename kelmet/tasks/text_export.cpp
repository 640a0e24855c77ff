// Writing the form as UTF-8 text, a line at a time.
#include "kelmet/tasks/text_export.h"

#include "kelmet/document/line_cells.h"
#include "kelmet/tasks/form_fields.h"

namespace kelmet {

void writeFormText(const EditorState& state, std::ostream& out) {
  forEachLine(state, [&](std::int32_t, const LineCells& cells) { out << glyphText(cells.characters) << '\n'; });
}

}  // namespace kelmet
