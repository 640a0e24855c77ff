// The JSON and CSV writers of the fields of forms.
#include "kelmet/tasks/fields_output.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "kelmet/document/line_cells.h"
#include "kelmet/tasks/form_reader.h"
#include "kelmet/tasks/glyph_text.h"
#include "kelmet/tasks/output_buffer.h"

namespace kelmet {

namespace {

constexpr char kQuote = 0x22;  // the code page 866 byte whose glyph is a quote

std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

// A value in the table: the glyphs, code 0 as the symbol for null. No glyph is
// CR or LF, so only a comma or a quote asks for quotes. Each byte is compared
// with the two directly, which is quicker than find_first_of's search of its set
// for every byte.
bool needsQuotes(std::string_view cells) {
  return std::any_of(cells.begin(), cells.end(), [](char c) { return c == ',' || c == kQuote; });
}

void appendCsvValue(std::string& out, std::string_view cells, const GlyphTable& glyphs) {
  if (!needsQuotes(cells)) {
    appendGlyphs(out, cells, glyphs);
    return;
  }
  out += '"';
  for (const char c : cells) {
    if (c == kQuote) out += '"';
    appendGlyphs(out, std::string_view(&c, 1), glyphs);
  }
  out += '"';
}

void writeCsvValue(std::string_view cells, OutputBuffer& out, const GlyphTable& glyphs) {
  if (!needsQuotes(cells)) {
    out.addGlyphs(cells, glyphs);
    return;
  }
  std::string quoted;
  appendCsvValue(quoted, cells, glyphs);
  out.add(quoted);
}

// The field writers put their text into a string or straight into the output.
struct StringSink {
  std::string& out;
  void add(std::string_view text) { out += text; }
  void add(char c) { out += c; }
  void addGlyphs(std::string_view bytes, const GlyphTable& table) { appendGlyphs(out, bytes, table); }
};

// Valid UTF-8 as the contents of a JSON string, runs without anything to escape
// at a time.
template <typename Sink>
void writeJsonText(Sink& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
    out.add(text.substr(start, i - start));
    start = i + 1;
    if (byte >= 0x20) {
      out.add('\\');
      out.add(static_cast<char>(byte));
    } else {
      const char escape[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 15]};
      out.add(std::string_view(escape, sizeof escape));
    }
  }
  out.add(text.substr(start));
}

template <typename Sink>
void writeNumber(Sink& out, std::int64_t n) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.add(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

template <typename Sink>
void writeFieldJson(Sink& out, const FormField& field) {
  out.add("  {\"line\": ");
  writeNumber(out, field.line);
  out.add(", \"column\": ");
  writeNumber(out, field.column + std::int64_t{1});
  out.add(", \"width\": ");
  writeNumber(out, static_cast<std::int64_t>(field.cells.size()));
  out.add(", \"label\": \"");
  writeJsonText(out, field.label);
  out.add("\", \"value\": \"");
  out.addGlyphs(valueCells(field), jsonGlyphs());
  out.add("\"}");
}

// Calls visit with the fields of each line of the form; false on a read error.
// Without labels the fields come with their labels empty.
// Without cells (for a reader that needs only the labels) the fields come with
// their cells empty.
template <typename Visit>
bool forEachLineFields(FormReader& form, Visit visit, bool withLabels = true, bool withCells = true) {
  LineCells cells;
  LabelNames names;
  std::vector<FormField> fields;  // the records are used again line after line
  while (form.next(cells)) {
    std::size_t count = 0;
    lineFields(form.lineNumber(), cells, withLabels ? &names : nullptr, fields, count, withCells);
    for (std::size_t i = 0; i < count; ++i) visit(fields[i]);
  }
  return form.error().empty();
}

}  // namespace

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  StringSink sink{out};
  writeJsonText(sink, validUtf8(text));
  return out + '"';
}

void appendFieldJson(std::string& out, const FormField& field) {
  StringSink sink{out};
  writeFieldJson(sink, field);
}

std::string fieldsJson(const FormFields& form) {
  std::string out = "{\"file\": " + jsonString(form.fileName) + ", \"fields\": [";
  bool first = true;
  for (const FormField& field : form.fields) {
    out += first ? "\n" : ",\n";
    first = false;
    appendFieldJson(out, field);
  }
  return out + (first ? "]}" : "\n]}");
}

bool writeFieldsJson(FormReader& form, const std::string& fileName, OutputBuffer& out) {
  out.add("{\"file\": " + jsonString(fileName) + ", \"fields\": [");
  bool first = true;
  const bool read = forEachLineFields(form, [&](const FormField& field) {
    out.add(first ? "\n" : ",\n");
    first = false;
    writeFieldJson(out, field);
  });
  out.add(first ? "]}" : "\n]}");
  return read;
}

bool FieldsCsv::addLabels(FormReader& form) {
  Layout layout;
  layout.stamp = form.stamp();
  std::size_t last = 0;
  const bool read = forEachLineFields(form, [&](const FormField& field) {
    // Forms of one template name their fields as the header does, in its order.
    std::size_t column = layout.fields == 0 ? 0 : last + 1;
    if (column >= labels_.size() || labels_[column] != field.label) {
      const auto found = columnOf_.find(field.label);
      if (found != columnOf_.end()) {
        column = found->second;
      } else {
        column = labels_.size();
        columnOf_.emplace(labels_.emplace_back(field.label), column);
      }
    }
    if (column != layout.fields && layout.kind == Layout::asHeader) layout.kind = Layout::inOrder;
    if (layout.fields > 0 && column < last) layout.kind = Layout::other;
    last = column;
    ++layout.fields;
  }, true, false);
  layouts_.push_back(layout);
  return read;
}

void FieldsCsv::writeHeader(OutputBuffer& out) const {
  out.add("file");
  for (const std::string& label : labels_) {
    out.add(',');
    out.add(csvField(label));
  }
  out.add("\r\n");
}

bool FieldsCsv::writeRow(FormReader& form, const std::string& fileName, OutputBuffer& out, std::string& error) const {
  const Layout layout = nextRow_ < layouts_.size() ? layouts_[nextRow_] : Layout{Layout::other, 0, {}};
  ++nextRow_;
  out.add(csvField(validUtf8(fileName)));
  std::size_t written = 0;  // the columns written so far
  std::size_t fields = 0;   // the fields read so far
  bool changed = !(form.stamp() == layout.stamp);
  // A form whose labels come in the header's order is written as it is read (the
  // labels of one whose fields are the header's first columns are not even
  // needed); another one's values wait in their columns until the form is read.
  std::vector<std::string> waiting;
  const GlyphTable& glyphs = tableGlyphs();
  if (layout.kind == Layout::other) waiting.resize(labels_.size());
  const bool read = changed || forEachLineFields(
      form,
      [&](const FormField& field) {
        std::size_t column = fields++;
        if (layout.kind == Layout::asHeader) {
          if (column >= layout.fields) {
            changed = true;
            return;
          }
        } else if (column = written; column >= labels_.size() || labels_[column] != field.label) {
          const auto found = columnOf_.find(field.label);
          if (found == columnOf_.end() || (layout.kind == Layout::inOrder && found->second < written)) {
            changed = true;
            return;
          }
          column = found->second;
        }
        if (layout.kind == Layout::other) {
          std::string& value = waiting[column];
          value.clear();
          appendCsvValue(value, tableCells(field), glyphs);
          return;
        }
        for (; written <= column; ++written) out.add(',');
        writeCsvValue(tableCells(field), out, glyphs);
      },
      layout.kind != Layout::asHeader);
  if (layout.kind != Layout::other) {
    for (; written < labels_.size(); ++written) out.add(',');
  } else {
    for (const std::string& value : waiting) {
      out.add(',');
      out.add(value);
    }
  }
  out.add("\r\n");
  if (!read) return false;
  if (changed || fields != layout.fields) {
    // The row so far stands (the header needs the line); the status tells.
    error = fileName + ": changed while it was read";
    return false;
  }
  return true;
}

}  // namespace kelmet
