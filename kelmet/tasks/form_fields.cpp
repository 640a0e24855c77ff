// Finding a form's fields and their labels, line by line.
#include "kelmet/tasks/form_fields.h"

#include <charconv>
#include <cstring>

#include "kelmet/document/line_cells.h"
#include "kelmet/document/line_chunk.h"
#include "kelmet/platform/cp866.h"
#include "kelmet/tasks/glyph_text.h"

namespace kelmet {

namespace {

constexpr std::size_t kLongestNumber = 18;  // digits of a suffix that a long holds

bool isHeader(char attribute) { return hasHeaderBit(static_cast<std::uint8_t>(attribute)); }

// Whether a code page 866 byte shows a letter (Latin or Cyrillic) or a digit.
bool isLetterOrDigit(char cell) {
  const auto byte = static_cast<unsigned char>(cell);
  return (byte >= '0' && byte <= '9') || ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z') ||
         (byte >= 0x80 && byte <= 0xAF) || (byte >= 0xE0 && byte <= 0xF7);
}

bool holdsLetterOrDigit(std::string_view cells) {
  for (const char cell : cells)
    if (isLetterOrDigit(cell)) return true;
  return false;
}

void appendNumber(std::string& out, std::int64_t n) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

}  // namespace

LabelNames::LabelNames() : glyphs_(utf8Glyphs()) { given_.insert("file"); }

// A name is taken when it was given as a label stood, or when it is "LABEL N"
// with N a number already handed out for LABEL (numbers go up from 2 and skip
// only names that were given, so every N below the next one was handed out).
bool LabelNames::taken(const std::string& name) const {
  if (given_.count(name) != 0) return true;
  const std::size_t space = name.rfind(' ');
  if (space == std::string::npos || space + 1 == name.size()) return false;
  const std::string_view digits = std::string_view(name).substr(space + 1);
  if (digits.size() > kLongestNumber || digits[0] == '0') return false;
  long number = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  const auto found = nextNumber_.find(name.substr(0, space));
  return found != nextNumber_.end() && number >= 2 && number < found->second;
}

void LabelNames::unique(std::string_view cells, std::int32_t line, std::int32_t column, std::string& name) {
  // Code 0 shows as a space, so both are trimmed (in plain loops: find_first_not_of
  // looks each byte up in the set on its own).
  auto blank = [](char c) { return c == ' ' || c == '\0'; };
  while (!cells.empty() && blank(cells.front())) cells.remove_prefix(1);
  while (!cells.empty() && blank(cells.back())) cells.remove_suffix(1);
  // A label numbered before is known from its cells, without making its text.
  if (!cells.empty()) {
    cellsKey_.assign(cells);
    const auto known = numberedCells_.find(cellsKey_);
    if (known != numberedCells_.end()) {
      nextName(*known->second, name);
      return;
    }
  }
  label_.clear();
  if (cells.empty()) {
    appendNumber(label_, line);
    label_ += ':';
    appendNumber(label_, column + std::int64_t{1});
  } else
    appendGlyphs(label_, cells, glyphs_);
  // A label numbered before is taken; else it is free unless given or numbered.
  auto numbered = nextNumber_.find(label_);
  if (numbered == nextNumber_.end()) {
    if (!taken(label_)) {
      given_.insert(label_);
      givenNumbered_ = givenNumbered_ || (label_.back() >= '0' && label_.back() <= '9');
      name = label_;
      return;
    }
    numbered = nextNumber_.emplace(label_, 2).first;
  }
  if (!cells.empty()) numberedCells_.emplace(cellsKey_, &*numbered);
  nextName(*numbered, name);
}

// "LABEL N" for N from the next number on is numbered by no one: only a given
// name can hold it.
void LabelNames::nextName(std::pair<const std::string, long>& numbered, std::string& name) {
  long n = numbered.second;
  do {
    name = numbered.first;
    name += ' ';
    appendNumber(name, n++);
  } while (givenNumbered_ && given_.count(name) != 0);
  numbered.second = n;
}

std::string glyphText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  appendGlyphs(text, bytes, utf8Glyphs());
  return text;
}

std::size_t sameKindEnd(const LineCells& cells, std::size_t from) {
  constexpr std::uint64_t kHeaderBits = 0x0202020202020202u;  // the header bit of eight cells
  const std::string_view attributes = cells.attributes;
  const bool header = isHeader(attributes[from]);
  const std::uint64_t same = header ? kHeaderBits : 0;
  std::size_t i = from + 1;
  for (; i + 8 <= attributes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, attributes.data() + i, sizeof word);
    if ((word & kHeaderBits) != same) break;
  }
  while (i < attributes.size() && isHeader(attributes[i]) == header) ++i;
  return i;
}

void lineFields(std::int32_t line, const LineCells& cells, LabelNames* names, std::vector<FormField>& fields,
                std::size_t& count, bool withCells) {
  auto nextField = [&]() -> FormField& {
    if (count == fields.size()) fields.emplace_back();
    return fields[count++];
  };
  const std::string_view characters = cells.characters;
  const std::size_t length = characters.size();
  std::size_t labelStart = 0;  // where the header text before the next field starts
  std::size_t i = 0;
  bool endsInField = false;
  // The nearest label of the line so far that holds a letter or a digit: a label
  // without one (the dots of a date) is named after it.
  std::string_view named;
  auto name = [&](std::string_view label, FormField& field) {
    if (holdsLetterOrDigit(label))
      named = label;
    else if (!named.empty())
      label = named;
    names->unique(label, line, field.column, field.label);
  };
  while (i < length) {
    if (isHeader(cells.attributes[i])) {
      i = sameKindEnd(cells, i);
      continue;
    }
    const std::size_t end = sameKindEnd(cells, i);
    FormField& field = nextField();
    field.line = line;
    field.column = static_cast<std::int32_t>(i);
    field.grows = end == length && !hasHeaderBit(cells.endAttribute);
    if (withCells)
      field.cells.assign(characters.substr(i, end - i));
    else
      field.cells.clear();
    if (names != nullptr) name(characters.substr(labelStart, i - labelStart), field);
    endsInField = field.grows;
    labelStart = i = end;
  }
  // An open line end after a label (or an empty open line): a field without cells.
  if (!hasHeaderBit(cells.endAttribute) && !endsInField) {
    FormField& field = nextField();
    field.line = line;
    field.column = static_cast<std::int32_t>(length);
    field.grows = true;
    field.cells.clear();
    if (names != nullptr) name(characters.substr(labelStart), field);
  }
}

std::vector<FormField> formFields(const EditorState& state) {
  std::vector<FormField> fields;
  LabelNames names;
  std::size_t count = 0;
  forEachLine(state, [&](std::int32_t line, const LineCells& cells) { lineFields(line, cells, &names, fields, count); });
  return fields;
}

std::string_view valueCells(const FormField& field) {
  const std::size_t end = field.cells.find_last_not_of(' ');
  return std::string_view(field.cells).substr(0, end == std::string::npos ? 0 : end + 1);
}

std::string_view tableCells(const FormField& field) {
  return field.grows ? std::string_view(field.cells) : valueCells(field);
}

std::string fieldValue(const FormField& field) {
  std::string value;
  for (const char byte : valueCells(field)) {
    if (byte == 0)
      value.push_back('\0');
    else
      appendUtf8(value, cp866Glyph(static_cast<std::uint8_t>(byte)));
  }
  return value;
}

}  // namespace kelmet
