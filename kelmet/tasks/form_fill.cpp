// Reading the values to fill in, the table of labels, the places of their
// fields as a form is read, the checks in the order the values come and the
// bytes each field gets.
#include "kelmet/tasks/form_fill.h"

#include <algorithm>

#include "kelmet/document/line_cells.h"
#include "kelmet/files/open_form.h"
#include "kelmet/platform/cp866.h"
#include "kelmet/tasks/form_fields.h"
#include "kelmet/tasks/glyph_text.h"
#include "kelmet/tasks/json_reader.h"

namespace kelmet {

namespace {

// A width as the field export writes it: digits only, at most what the counters hold.
bool readWidth(const JsonValue& width, std::size_t& cells) {
  // Ten digits at most are accepted before the loop, so the sum fits in 64 bits and the limit is
  // tested once at the end. A sign, a fraction or an exponent fails at its first character that is
  // not a digit.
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

// Needs a form that isFormObject has accepted, since the "fields" member is used here without a
// test. On a false return, values and widths keep what was read before the faulty field.
bool valuesOfForm(const JsonValue& form, FieldValues& values, std::string& error, FieldWidths* widths) {
  const JsonValue* fields = form.member("fields");
  for (const JsonValue& field : fields->items) {
    // An item that is not an object leaves both pointers null, so it ends in the same error as a
    // missing member.
    const JsonValue* label = field.kind == JsonValue::Kind::object ? field.member("label") : nullptr;
    const JsonValue* value = field.kind == JsonValue::Kind::object ? field.member("value") : nullptr;
    if (label == nullptr || value == nullptr || label->kind != JsonValue::Kind::string ||
        value->kind != JsonValue::Kind::string) {
      error = "every field needs a \"label\" and a \"value\", both strings";
      return false;
    }
    // The width may be absent, but one that is present must be valid even when the caller asked
    // for no widths.
    if (const JsonValue* width = field.member("width"); width != nullptr) {
      std::size_t cells = 0;
      if (!readWidth(*width, cells)) {
        error = "field \"" + label->text + "\": the width is not a whole number of cells";
        return false;
      }
      if (widths != nullptr) (*widths)[label->text] = cells;
    }
    // Repeated labels are kept here; fillForm refuses them.
    values.emplace_back(label->text, value->text);
  }
  return true;
}

bool isFormObject(const JsonValue& value) {
  const JsonValue* fields = value.kind == JsonValue::Kind::object ? value.member("fields") : nullptr;
  return fields != nullptr && fields->kind == JsonValue::Kind::array;
}

}  // namespace

// Takes three shapes: a form object, an array holding exactly one, or a plain object of labels and
// string values. Use values only after a true return, as a failure can leave part of them filled
// in.
bool readFieldValues(std::string_view json, FieldValues& values, std::string& error, std::size_t largest,
                     FieldWidths* widths) {
  values.clear();
  if (widths != nullptr) widths->clear();
  const std::optional<JsonValue> document = parseJson(json, error, largest);
  if (!document) return false;
  // Tested before the plain object, which would otherwise take "fields" for a label and fail
  // because its value is an array.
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

FieldPlace placeOf(const FormField& field, const LineCells& line) {
  FieldPlace place;
  place.line = field.line;
  place.column = field.column;
  place.cells = field.width;
  place.grows = field.grows;
  const auto start = static_cast<std::size_t>(field.column);
  const std::size_t end = start + field.width;
  if (start > 0) place.before = line.characters[start - 1];
  if (end < line.characters.size()) place.after = line.characters[end];
  return place;
}

void LabelTable::build(const std::vector<std::string_view>& labels) {
  index_ = LabelIndex();
  first_.clear();
  numbers_.clear();
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::size_t number = index_.add(labels[i]);
    if (number == first_.size()) first_.push_back(i);
    numbers_.push_back(number);
  }
}

std::vector<GivenValue> givenValues(const FieldValues& values, const LabelTable& table, const FieldWidths* widths) {
  std::vector<GivenValue> given(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    given[i].label = values[i].first;
    given[i].value = values[i].second;
    given[i].repeated = table.repeated(i);
    if (widths != nullptr)
      if (const auto width = widths->find(values[i].first); width != widths->end()) given[i].width = width->second;
  }
  return given;
}

void FieldPlaces::start(const LabelTable& table) {
  table_ = &table;
  places_.assign(table.size(), FieldPlace{});
  found_.assign(table.size(), false);
  names_.emplace();
}

void FieldPlaces::locate(std::span<GivenValue> given) const {
  for (GivenValue& value : given) value.place = place(table_->find(value.label));
}

bool codePageBytes(std::string_view value, std::string& bytes) {
  bytes.clear();
  for (std::size_t i = 0; i < value.size();) {
    std::size_t length = 1;
    const long character = decodeUtf8(value, i, length);
    const int byte = character < 0              ? -1
                     : character == kNullSymbol ? 0
                                                : unicodeToCp866(static_cast<char32_t>(character));
    if (byte < 0) return false;
    bytes.push_back(static_cast<char>(byte));
    i += length;
  }
  return true;
}

std::size_t filledCells(const GivenValue& given, std::size_t bytes) {
  const FieldPlace& place = *given.place;
  return place.grows ? std::max({place.cells, given.width, bytes}) : std::max(place.cells, bytes);
}

bool checkValues(std::span<const GivenValue> values, std::int64_t formBytes, std::int64_t counterLimit,
                 std::string& error, std::vector<FieldChange>* changes) {
  std::int64_t growth = 0;  // the cells the values add to the form
  std::string bytes;
  if (changes != nullptr) changes->clear();
  for (const GivenValue& given : values) {
    // The fault of this value: false, with the field named in error.
    auto refused = [&](const std::string& why) {
      error = "field \"" + std::string(given.label) + "\": " + why;
      return false;
    };
    if (given.place == nullptr) return refused("the form has no field with this label");
    if (given.repeated) return refused("the label is given twice");
    const FieldPlace& place = *given.place;
    if (!codePageBytes(given.value, bytes)) return refused("the value holds a character that code page 866 lacks");
    if (bytes.size() > place.cells && !place.grows)
      return refused("the value is " + std::to_string(bytes.size()) + " characters wide, the field " +
                     std::to_string(place.cells));
    const std::size_t cells = filledCells(given, bytes.size());
    growth += static_cast<std::int64_t>(cells - place.cells);
    if (formBytes + growth > counterLimit)
      return refused("the form would grow past " + std::to_string(counterLimit) + " bytes");
    bytes.resize(cells, ' ');
    // With the cells around it, the value must not hold CR LF.
    const bool breaks = bytes.find("\r\n") != std::string::npos ||
                        (place.before == '\r' && !bytes.empty() && bytes.front() == '\n') ||
                        (place.after == '\n' && !bytes.empty() && bytes.back() == '\r') ||
                        (bytes.empty() && place.before == '\r' && place.after == '\n');
    if (breaks) return refused("the value would end its line (CR before LF)");
    if (changes != nullptr) changes->push_back({&place, bytes});
  }
  if (changes != nullptr)
    std::sort(changes->begin(), changes->end(), [](const FieldChange& a, const FieldChange& b) {
      return a.place->line != b.place->line ? a.place->line < b.place->line : a.place->column < b.place->column;
    });
  return true;
}

void overwriteLine(LineCells& line, std::int32_t column, std::string_view bytes) {
  const auto start = static_cast<std::size_t>(column);
  const std::size_t inside = std::min(bytes.size(), line.characters.size() - start);
  line.characters.replace(start, inside, bytes.substr(0, inside));
  if (inside == bytes.size()) return;
  line.characters.append(bytes.substr(inside));
  line.attributes.append(bytes.size() - inside, static_cast<char>(line.endAttribute));
}

}  // namespace kelmet
