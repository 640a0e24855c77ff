// Reading the values to fill in and typing them into the fields, all checked first.
#include "kelmet/tasks/form_fill.h"

#include <algorithm>
#include <map>

#include "kelmet/document/editor_state.h"
#include "kelmet/document/line_cells.h"
#include "kelmet/document/line_walk.h"
#include "kelmet/files/open_form.h"
#include "kelmet/tasks/form_fields.h"
#include "kelmet/tasks/glyph_text.h"
#include "kelmet/tasks/json_reader.h"
#include "kelmet/platform/cp866.h"

namespace kelmet {

namespace {

// A width as the field export writes it: digits only, at most what the counters hold.
bool readWidth(const JsonValue& width, std::size_t& cells) {
  if (width.kind != JsonValue::Kind::number || width.text.empty() || width.text.size() > 10) return false;
  std::int64_t n = 0;
  for (const char c : width.text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n > kCounterLimit) return false;
  cells = static_cast<std::size_t>(n);
  return true;
}

bool valuesOfForm(const JsonValue& form, FieldValues& values, std::string& error, FieldWidths* widths) {
  const JsonValue* fields = form.member("fields");
  for (const JsonValue& field : fields->items) {
    const JsonValue* label = field.kind == JsonValue::Kind::object ? field.member("label") : nullptr;
    const JsonValue* value = field.kind == JsonValue::Kind::object ? field.member("value") : nullptr;
    if (label == nullptr || value == nullptr || label->kind != JsonValue::Kind::string ||
        value->kind != JsonValue::Kind::string) {
      error = "every field needs a \"label\" and a \"value\", both strings";
      return false;
    }
    if (const JsonValue* width = field.member("width"); width != nullptr) {
      std::size_t cells = 0;
      if (!readWidth(*width, cells)) {
        error = "field \"" + label->text + "\": the width is not a whole number of cells";
        return false;
      }
      if (widths != nullptr) (*widths)[label->text] = cells;
    }
    values.emplace_back(label->text, value->text);
  }
  return true;
}

bool isFormObject(const JsonValue& value) {
  const JsonValue* fields = value.kind == JsonValue::Kind::object ? value.member("fields") : nullptr;
  return fields != nullptr && fields->kind == JsonValue::Kind::array;
}

// The code page 866 bytes of a UTF-8 value, the symbol for null (as a table
// writes code 0) as code 0; false at the first character the code page lacks.
bool toCodePage(std::string_view value, std::string& bytes) {
  bytes.clear();
  for (std::size_t i = 0; i < value.size();) {
    std::size_t length = 1;
    const long character = decodeUtf8(value, i, length);
    const int byte = character < 0                  ? -1
                     : character == kNullSymbol ? 0
                                                    : unicodeToCp866(static_cast<char32_t>(character));
    if (byte < 0) return false;
    bytes.push_back(static_cast<char>(byte));
    i += length;
  }
  return true;
}

struct Change {
  const FormField* field;
  std::string bytes;  // padded to the field's width
};

// The cells next to the field on its line: the label cells before and after it.
struct Neighbours {
  char before = 0;
  char after = 0;
};

}  // namespace

bool readFieldValues(std::string_view json, FieldValues& values, std::string& error, std::size_t largest,
                     FieldWidths* widths) {
  values.clear();
  if (widths != nullptr) widths->clear();
  const std::optional<JsonValue> document = parseJson(json, error, largest);
  if (!document) return false;
  if (isFormObject(*document)) return valuesOfForm(*document, values, error, widths);
  if (document->kind == JsonValue::Kind::array) {
    if (document->items.size() == 1 && isFormObject(document->items.front()))
      return valuesOfForm(document->items.front(), values, error, widths);
    error = "an array must hold the fields of exactly one form";
    return false;
  }
  if (document->kind != JsonValue::Kind::object) {
    error = "the input is not an object of labels and values";
    return false;
  }
  for (std::size_t i = 0; i < document->names.size(); ++i) {
    const std::string& label = document->names[i];
    const JsonValue& value = document->values[i];
    if (value.kind != JsonValue::Kind::string) {
      error = "field \"" + label + "\": the value is not a string";
      return false;
    }
    values.emplace_back(label, value.text);
  }
  return true;
}

bool fillForm(EditorState& state, const FieldValues& values, std::string& error, const FieldWidths* widths) {
  const std::vector<FormField> fields = formFields(state);
  std::map<std::string, const FormField*> byLabel;
  for (const FormField& field : fields) byLabel.emplace(field.label, &field);

  // The cells around each field, for the line-break check.
  std::map<std::pair<std::int32_t, std::int32_t>, Neighbours> around;
  std::size_t next = 0;  // fields come in line order
  forEachLine(state, [&](std::int32_t line, const LineCells& cells) {
    for (; next < fields.size() && fields[next].line == line; ++next) {
      const FormField& field = fields[next];
      Neighbours& n = around[{line, field.column}];
      const auto start = static_cast<std::size_t>(field.column);
      const std::size_t end = start + field.cells.size();
      if (start > 0) n.before = cells.characters[start - 1];
      if (end < cells.characters.size()) n.after = cells.characters[end];
    }
  });

  std::vector<Change> changes;
  std::map<std::string, bool> seen;
  std::int64_t growth = 0;  // the cells the values add to the form
  for (const auto& [label, value] : values) {
    const auto found = byLabel.find(label);
    if (found == byLabel.end()) {
      error = "field \"" + label + "\": the form has no field with this label";
      return false;
    }
    if (seen[label]) {
      error = "field \"" + label + "\": the label is given twice";
      return false;
    }
    seen[label] = true;
    const FormField& field = *found->second;
    Change change{&field, {}};
    if (!toCodePage(value, change.bytes)) {
      error = "field \"" + label + "\": the value holds a character that code page 866 lacks";
      return false;
    }
    if (change.bytes.size() > field.cells.size() && !field.grows) {
      error = "field \"" + label + "\": the value is " + std::to_string(change.bytes.size()) + " characters wide, the field " +
              std::to_string(field.cells.size());
      return false;
    }
    std::size_t cells = field.cells.size();
    if (field.grows && widths != nullptr)
      if (const auto width = widths->find(label); width != widths->end()) cells = std::max(cells, width->second);
    cells = std::max(cells, change.bytes.size());
    growth += static_cast<std::int64_t>(cells - field.cells.size());
    if (state.document.charCount + growth > state.document.counterLimit) {
      error = "field \"" + label + "\": the form would grow past " + std::to_string(state.document.counterLimit) + " bytes";
      return false;
    }
    change.bytes.resize(cells, ' ');
    const Neighbours& n = around[{field.line, field.column}];
    const std::string line = std::string(1, n.before) + change.bytes + std::string(1, n.after);
    if (line.find("\r\n") != std::string::npos) {
      error = "field \"" + label + "\": the value would end its line (CR before LF)";
      return false;
    }
    changes.push_back(std::move(change));
  }
  // In reading order, so that one walk down the lines finds every field's line.
  std::sort(changes.begin(), changes.end(),
            [](const Change& a, const Change& b) { return a.field->line < b.field->line; });
  LineChunk* head = state.document.firstLineHead;
  std::int32_t line = 1;
  for (const Change& change : changes) {
    for (; line < change.field->line; ++line) head = nextLineOf(head);
    overwriteCells(state, head, change.field->column, change.bytes);
  }
  return true;
}

}  // namespace kelmet
