// Writing the HTML page of a form: the style sheet from the editor's colours, then
// the rows, each a run of spans of one colour.
#include "kelmet/tasks/html_export.h"

#include <algorithm>
#include <cstdio>

#include "kelmet/document/editor_state.h"
#include "kelmet/document/line_cells.h"
#include "kelmet/io/screen.h"
#include "kelmet/platform/cp866.h"
#include "kelmet/platform/screen_image.h"

namespace kelmet {

namespace {

// The sixteen colours of the PC text screen.
constexpr const char* kPalette[16] = {"#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa",
                                      "#aa5500", "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff",
                                      "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

enum class Kind { frame, label, field };

constexpr const char* kClassOf[] = {"frame", "label", "field"};

std::string rule(const char* name, std::uint8_t colour) {
  return std::string(".") + name + " { color: " + kPalette[colour & 0x0F] + "; background: " + kPalette[colour >> 4] +
         "; }\n";
}

void appendEscaped(std::string& out, char32_t c) {
  switch (c) {
    case '&': out += "&amp;"; return;
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    case '"': out += "&quot;"; return;
    case '\'': out += "&#39;"; return;
    default: break;
  }
  if (c >= 0x20 && c < 0x7F) {
    out += static_cast<char>(c);
    return;
  }
  char reference[16];
  std::snprintf(reference, sizeof reference, "&#x%X;", static_cast<unsigned>(c));
  out += reference;
}

// The characters of any bytes (a file name), with what is not UTF-8 as U+FFFD.
std::u32string decodedName(const std::string& name) {
  std::u32string text;
  for (std::size_t i = 0; i < name.size();) {
    std::size_t length = 1;
    const long c = decodeUtf8(name, i, length);
    text += c < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(c);
    i += length;
  }
  return text;
}

// Writes spans of equal kind for a row of (glyph, kind) cells.
class RowWriter {
 public:
  explicit RowWriter(std::string& out) : out_(out) {}
  void cell(char32_t glyph, Kind kind) {
    if (!open_ || kind != kind_) {
      if (open_) out_ += "</span>";
      out_ += std::string("<span class=\"") + kClassOf[static_cast<int>(kind)] + "\">";
      open_ = true;
      kind_ = kind;
    }
    appendEscaped(out_, glyph);
  }
  void end() {
    if (open_) out_ += "</span>";
    out_ += '\n';
    open_ = false;
  }

 private:
  std::string& out_;
  bool open_ = false;
  Kind kind_ = Kind::frame;
};

Kind kindOf(std::uint8_t attribute) { return hasHeaderBit(attribute) ? Kind::label : Kind::field; }

}  // namespace

void writeFormHtml(const EditorState& state, const std::string& fileName, std::ostream& out) {
  // The rows are as wide as the window, or as the longest line.
  std::size_t width = kScreenColumns;
  forEachLine(state, [&](std::int32_t, const LineCells& cells) { width = std::max(width, cells.characters.size()); });

  const std::u32string name = decodedName(fileName);
  std::string title;
  for (const char32_t c : name) appendEscaped(title, c);
  out << "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" << title << "</title>\n<style>\n"
      << "body { background: " << kPalette[0] << "; margin: 1em; }\n"
      << "pre { display: inline-block; margin: 0; font-family: monospace; line-height: 1.15; }\n"
      << rule(kClassOf[0], kFrameColour) << rule(kClassOf[1], kHeaderColour) << rule(kClassOf[2], kColumnColour)
      << "</style>\n</head>\n<body>\n<pre>";

  std::string row;
  RowWriter writer(row);
  // The title row: the name from the first column, the size ending in column 40.
  const std::string size = std::to_string(state.charCount);
  std::u32string titleRow(width, U' ');
  for (std::size_t i = 0; i < name.size() && i + 1 < width; ++i) titleRow[i + 1] = name[i];
  for (std::size_t i = 0; i < size.size(); ++i) titleRow[40 - size.size() + i] = static_cast<char32_t>(size[i]);
  for (const char32_t c : titleRow) writer.cell(c, Kind::frame);
  writer.end();
  out << row;

  forEachLine(state, [&](std::int32_t, const LineCells& cells) {
    row.clear();
    for (std::size_t i = 0; i < cells.characters.size(); ++i)
      writer.cell(cp866Glyph(static_cast<std::uint8_t>(cells.characters[i])),
                  kindOf(static_cast<std::uint8_t>(cells.attributes[i])));
    for (std::size_t i = cells.characters.size(); i < width; ++i) writer.cell(U' ', kindOf(cells.endAttribute));
    writer.end();
    out << row;
  });
  out << "</pre>\n</body>\n</html>\n";
}

}  // namespace kelmet
