// Writing the form as UTF-8 text, a line at a time.
#include "kelmet/tasks/text_export.h"

#include "kelmet/document/line_cells.h"
#include "kelmet/tasks/form_reader.h"
#include "kelmet/tasks/glyph_text.h"
#include "kelmet/tasks/output_buffer.h"

namespace kelmet {

bool writeFormText(FormReader& form, OutputBuffer& out) {
  const GlyphTable& glyphs = utf8Glyphs();
  LineCells cells;
  while (form.next(cells)) {
    out.addGlyphs(cells.characters, glyphs);
    out.add('\n');
  }
  return form.error().empty();
}

}  // namespace kelmet
