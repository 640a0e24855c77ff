// The CSV reader: one record at a time, every fault named with its place.
#include "kelmet/tasks/csv_reader.h"

#include "kelmet/tasks/text_position.h"

namespace kelmet {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

// Only a view is kept, so the text must outlive the reader.
CsvReader::CsvReader(std::string_view text) : text_(text) {
  if (text_.substr(0, kByteOrderMark.size()) == kByteOrderMark) position_ = kByteOrderMark.size();
}

// Returns false so that next can return the call itself. The stored error also makes each later
// call of next stop at its first test.
bool CsvReader::fail(std::size_t at, const std::string& why) {
  error_ = textPosition(text_, at) + why;
  return false;
}

bool CsvReader::next(std::vector<std::string>& fields) {
  fields.clear();
  if (!error_.empty() || position_ >= text_.size()) return false;
  const std::size_t size = text_.size();
  // A reference, so every step forward is kept for the next call.
  std::size_t& at = position_;
  for (;;) {
    std::string field;
    if (at < size && text_[at] == '"') {
      // Kept so that an unclosed field is reported at its opening quote, not at the end of the
      // text.
      const std::size_t opened = at++;
      for (;;) {
        if (at >= size) {
          fields.clear();
          return fail(opened, "the quoted field is never closed");
        }
        const char c = text_[at++];
        if (c != '"') {
          field += c;
        } else if (at < size && text_[at] == '"') {
          // A doubled quote gives one: "a""b" in the text becomes a"b.
          field += '"';
          ++at;
        } else {
          break;
        }
      }
      if (at < size && text_[at] != ',' && text_[at] != '\r' && text_[at] != '\n') {
        fields.clear();
        return fail(at, "a closing quote must be followed by a comma or the line's end");
      }
    } else {
      // After a final comma at equals size, nothing is found and the field is empty: "a," gives
      // "a" and "".
      std::size_t end = text_.find_first_of(",\"\r\n", at);
      if (end == std::string_view::npos) end = size;
      if (end < size && text_[end] == '"') {
        fields.clear();
        return fail(end, "a quote inside a field that does not start with one");
      }
      field.assign(text_.substr(at, end - at));
      at = end;
    }
    fields.push_back(std::move(field));
    if (at >= size) break;  // the last record, without a line end
    const char c = text_[at];
    if (c == ',') {
      ++at;
      continue;
    }
    if (c == '\n') {
      ++at;
      break;
    }
    // Only a CR can be left here, since both branches above stop at a comma, CR, LF or the end.
    if (at + 1 < size && text_[at + 1] == '\n') {
      at += 2;
      break;
    }
    fields.clear();
    return fail(at, "a CR outside quotes must be followed by LF");
  }
  // A faulty record is not counted.
  ++record_;
  return true;
}

}  // namespace kelmet
