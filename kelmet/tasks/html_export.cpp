// Writing the HTML page of a form: the style sheet from the editor's colours, then
// the rows, each a run of spans of one colour.
#include "kelmet/tasks/html_export.h"

#include <algorithm>

#include "kelmet/document/line_cells.h"
#include "kelmet/document/line_chunk.h"
#include "kelmet/io/screen.h"
#include "kelmet/platform/cp866.h"
#include "kelmet/platform/screen_image.h"
#include "kelmet/tasks/form_fields.h"
#include "kelmet/tasks/form_reader.h"
#include "kelmet/tasks/glyph_text.h"
#include "kelmet/tasks/output_buffer.h"

namespace kelmet {

namespace {

// The sixteen colours of the PC text screen.
constexpr const char* kPalette[16] = {"#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa",
                                      "#aa5500", "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff",
                                      "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

// A monospace font with every glyph of code page 866 first, so that box forms
// line up; the browser's own monospace where it is missing.
constexpr const char* kFonts = "\"DejaVu Sans Mono\", monospace";

// The size ends in this column of the title row.
constexpr std::size_t kSizeEnd = 40;

enum class Kind { frame, label, field };

constexpr const char* kClassOf[] = {"frame", "label", "field"};

std::string rule(const char* name, std::uint8_t colour) {
  return std::string(".") + name + " { color: " + kPalette[colour & 0x0F] + "; background: " + kPalette[colour >> 4] +
         "; }\n";
}

// The file name's characters as the title shows them: what is not UTF-8 as
// U+FFFD, the C0 controls and DEL as the editor's glyphs for those bytes (as the
// form's own text shows them), the C1 controls as U+FFFD (no page may hold them).
std::u32string shownName(const std::string& name) {
  std::u32string text = lossyCharacters(name);
  for (char32_t& c : text) {
    if (c < 0x20 || c == 0x7F)
      c = cp866Glyph(static_cast<std::uint8_t>(c));
    else if (c >= 0x80 && c < 0xA0)
      c = 0xFFFD;
  }
  return text;
}

// Writes spans of equal kind, row by row.
class RowWriter {
 public:
  explicit RowWriter(OutputBuffer& out) : out_(out) {}
  void kind(Kind kind) {
    if (open_ && kind == kind_) return;
    if (open_) out_.add("</span>");
    out_.add("<span class=\"");
    out_.add(kClassOf[static_cast<int>(kind)]);
    out_.add("\">");
    open_ = true;
    kind_ = kind;
  }
  void cells(std::string_view bytes, Kind kind) {
    this->kind(kind);
    out_.addGlyphs(bytes, htmlGlyphs());
  }
  void text(const std::string& html, Kind kind) {
    this->kind(kind);
    out_.add(html);
  }
  void spaces(std::size_t n, Kind kind) {
    this->kind(kind);
    for (; n > 0; --n) out_.add(' ');
  }
  void end() {
    if (open_) out_.add("</span>");
    out_.add('\n');
    open_ = false;
  }

 private:
  OutputBuffer& out_;
  bool open_ = false;
  Kind kind_ = Kind::frame;
};

Kind kindOf(std::uint8_t attribute) { return hasHeaderBit(attribute) ? Kind::label : Kind::field; }

}  // namespace

bool writeFormHtml(FormReader& form, const std::string& fileName, OutputBuffer& out) {
  // The rows are as wide as the window, or as the longest line.
  std::size_t width = kScreenColumns;
  LineCells cells;
  while (form.next(cells)) width = std::max(width, cells.characters.size());
  if (!form.error().empty()) return false;
  const std::int64_t size = form.bytesRead();
  if (!form.rewind(true)) return false;

  const std::u32string name = shownName(fileName);
  std::string title;
  for (const char32_t c : name) appendHtmlCharacter(title, c);
  out.add("<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title + "</title>\n<style>\n");
  out.add(std::string("body { background: ") + kPalette[0] + "; margin: 1em; }\n");
  out.add(std::string("pre { display: inline-block; margin: 0; font-family: ") + kFonts + "; line-height: 1.15; }\n");
  out.add(rule(kClassOf[0], kFrameColour) + rule(kClassOf[1], kHeaderColour) + rule(kClassOf[2], kColumnColour));
  out.add("</style>\n</head>\n<body>\n<pre>");

  RowWriter writer(out);
  // The title row: the name from the second column, the size ending in column 40.
  const std::string digits = std::to_string(size);
  std::u32string titleRow(width, U' ');
  for (std::size_t i = 0; i < name.size() && i + 1 < width; ++i) titleRow[i + 1] = name[i];
  for (std::size_t i = 0; i < digits.size(); ++i) titleRow[kSizeEnd - digits.size() + i] = static_cast<char32_t>(digits[i]);
  std::string row;
  for (const char32_t c : titleRow) appendHtmlCharacter(row, c);
  writer.text(row, Kind::frame);
  writer.end();

  while (form.next(cells)) {
    const std::string_view characters = cells.characters;
    const std::size_t length = characters.size();
    for (std::size_t i = 0; i < length;) {
      const std::size_t end = sameKindEnd(cells, i);
      writer.cells(characters.substr(i, end - i), kindOf(static_cast<std::uint8_t>(cells.attributes[i])));
      i = end;
    }
    if (length < width) writer.spaces(width - length, kindOf(cells.endAttribute));
    writer.end();
  }
  out.add("</pre>\n</body>\n</html>\n");
  return form.error().empty();
}

}  // namespace kelmet
