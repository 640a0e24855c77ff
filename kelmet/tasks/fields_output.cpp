// The JSON and CSV writers of the fields of forms.
#include "kelmet/tasks/fields_output.h"

#include <map>

#include "kelmet/platform/cp866.h"

namespace kelmet {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Valid UTF-8 for any bytes: what cannot be decoded becomes U+FFFD.
std::string validUtf8(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    const long character = decodeUtf8(text, i, length);
    appendUtf8(out, character < 0 ? kReplacement : static_cast<char32_t>(character));
    i += length;
  }
  return out;
}

std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

// In a table a code 0 shows as the space the editor shows for it.
std::string csvValue(const FormField& field) {
  std::string value = fieldValue(field);
  for (char& c : value)
    if (c == '\0') c = ' ';
  return value;
}

}  // namespace

std::string jsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : validUtf8(text)) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out + '"';
}

std::string fieldsJson(const FormFields& form) {
  std::string out = "{\"file\": " + jsonString(form.fileName) + ", \"fields\": [";
  bool first = true;
  for (const FormField& field : form.fields) {
    out += first ? "\n" : ",\n";
    first = false;
    out += "  {\"line\": " + std::to_string(field.line) + ", \"column\": " + std::to_string(field.column + 1) +
           ", \"width\": " + std::to_string(field.cells.size()) + ", \"label\": " + jsonString(field.label) +
           ", \"value\": " + jsonString(fieldValue(field)) + "}";
  }
  return out + (first ? "]}" : "\n]}");
}

std::string fieldsCsv(const std::vector<FormFields>& forms) {
  std::vector<std::string> labels;
  std::map<std::string, std::size_t> columnOf;
  for (const FormFields& form : forms)
    for (const FormField& field : form.fields)
      if (columnOf.emplace(field.label, labels.size()).second) labels.push_back(field.label);

  std::string out = "file";
  for (const std::string& label : labels) out += "," + csvField(label);
  out += "\r\n";
  for (const FormFields& form : forms) {
    std::vector<std::string> row(labels.size());
    for (const FormField& field : form.fields) row[columnOf[field.label]] = csvValue(field);
    out += csvField(validUtf8(form.fileName));
    for (const std::string& value : row) out += "," + csvField(value);
    out += "\r\n";
  }
  return out;
}

}  // namespace kelmet
