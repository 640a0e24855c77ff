// Finding a form's fields and their labels, line by line.
#include "kelmet/tasks/form_fields.h"

#include <map>
#include <set>

#include "kelmet/document/line_cells.h"
#include "kelmet/document/line_chunk.h"
#include "kelmet/platform/cp866.h"

namespace kelmet {

namespace {

std::string trimmedSpaces(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The names given so far, and for each label the suffix to try next (so that a
// form of many equal labels takes no longer than one of different ones).
struct TakenLabels {
  std::set<std::string> names;
  std::map<std::string, int> nextSuffix;
};

// The label rule's name for a field, made unique among the names taken so far.
std::string uniqueLabel(std::string label, const FormField& field, TakenLabels& taken) {
  label = trimmedSpaces(label);
  if (label.empty()) label = std::to_string(field.line) + ":" + std::to_string(field.column + 1);
  std::string name = label;
  if (taken.names.count(name) != 0) {
    int& n = taken.nextSuffix.try_emplace(label, 2).first->second;
    do name = label + " " + std::to_string(n++);
    while (taken.names.count(name) != 0);
  }
  taken.names.insert(name);
  return name;
}

}  // namespace

std::string glyphText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char byte : bytes) appendUtf8(text, cp866Glyph(static_cast<std::uint8_t>(byte)));
  return text;
}

std::vector<FormField> formFields(const EditorState& state) {
  std::vector<FormField> fields;
  TakenLabels taken;
  forEachLine(state, [&](std::int32_t line, const LineCells& cells) {
    const std::size_t length = cells.characters.size();
    std::size_t labelStart = 0;  // where the header text before the next field starts
    std::size_t i = 0;
    while (i < length) {
      if (hasHeaderBit(static_cast<std::uint8_t>(cells.attributes[i]))) {
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < length && !hasHeaderBit(static_cast<std::uint8_t>(cells.attributes[end]))) ++end;
      FormField field;
      field.line = line;
      field.column = static_cast<std::int32_t>(i);
      field.grows = end == length && !hasHeaderBit(cells.endAttribute);
      field.cells = cells.characters.substr(i, end - i);
      field.label = uniqueLabel(glyphText(std::string_view(cells.characters).substr(labelStart, i - labelStart)),
                                field, taken);
      fields.push_back(std::move(field));
      labelStart = i = end;
    }
    // An open line end after a label (or an empty open line): a field without cells.
    const bool endsInField = !fields.empty() && fields.back().line == line && fields.back().grows;
    if (!hasHeaderBit(cells.endAttribute) && !endsInField) {
      FormField field;
      field.line = line;
      field.column = static_cast<std::int32_t>(length);
      field.grows = true;
      field.label = uniqueLabel(glyphText(std::string_view(cells.characters).substr(labelStart)), field, taken);
      fields.push_back(std::move(field));
    }
  });
  return fields;
}

std::string fieldValue(const FormField& field) {
  const std::size_t end = field.cells.find_last_not_of(' ');
  const std::string_view kept = std::string_view(field.cells).substr(0, end == std::string::npos ? 0 : end + 1);
  std::string value;
  for (const char byte : kept) {
    if (byte == 0)
      value.push_back('\0');
    else
      appendUtf8(value, cp866Glyph(static_cast<std::uint8_t>(byte)));
  }
  return value;
}

}  // namespace kelmet
