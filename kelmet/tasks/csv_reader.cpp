// The CSV reader: the separator from the header, one record at a time, every
// fault named with its place.
#include "kelmet/tasks/csv_reader.h"

#include <algorithm>

#include "kelmet/tasks/text_position.h"

namespace kelmet {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kSeparators = ",;\t";

// The separator after the header's first cell when that cell names the file
// column ("file"), plain or quoted; else a comma.
char separatorOf(std::string_view text) {
  for (const std::string_view first : {std::string_view("file"), std::string_view("\"file\"")}) {
    if (text.substr(0, first.size()) != first || text.size() == first.size()) continue;
    if (kSeparators.find(text[first.size()]) != std::string_view::npos) return text[first.size()];
  }
  return ',';
}

}  // namespace

std::string separatorName(char separator) {
  return separator == ';' ? "a semicolon" : separator == '\t' ? "a tab" : "a comma";
}

CsvReader::CsvReader(std::string_view text) : text_(text) {
  if (text_.substr(0, kByteOrderMark.size()) == kByteOrderMark) start_ = kByteOrderMark.size();
  separator_ = separatorOf(text_.substr(start_));
  position_ = start_;
}

bool CsvReader::rewind() {
  position_ = start_;
  record_ = 0;
  error_.clear();
  return true;
}

bool CsvReader::readRecord(std::size_t& at, std::vector<std::string>& fields, std::string& why) const {
  fields.clear();
  const std::size_t size = text_.size();
  const char stops[] = {separator_, '"', '\r', '\n', '\0'};
  for (;;) {
    std::string field;
    if (at < size && text_[at] == '"') {
      const std::size_t opened = at++;
      for (;;) {
        if (at >= size) {
          at = opened;
          why = "the quoted field is never closed";
          return false;
        }
        const char c = text_[at++];
        if (c != '"') {
          field += c;
        } else if (at < size && text_[at] == '"') {
          field += '"';
          ++at;
        } else {
          break;
        }
      }
      if (at < size && text_[at] != separator_ && text_[at] != '\r' && text_[at] != '\n') {
        why = "a closing quote must be followed by " + separatorName(separator_) + " or the line's end";
        return false;
      }
    } else {
      std::size_t end = text_.find_first_of(std::string_view(stops, 4), at);
      if (end == std::string_view::npos) end = size;
      if (end < size && text_[end] == '"') {
        at = end;
        why = "a quote inside a field that does not start with one";
        return false;
      }
      field.assign(text_.substr(at, end - at));
      at = end;
    }
    fields.push_back(std::move(field));
    if (at >= size) return true;  // the last record, without a line end
    const char c = text_[at];
    if (c == separator_) {
      ++at;
      continue;
    }
    if (c == '\n') {
      ++at;
      return true;
    }
    if (at + 1 < size && text_[at + 1] == '\n') {
      at += 2;
      return true;
    }
    why = "a CR outside quotes must be followed by LF";
    return false;
  }
}

bool CsvReader::onlyEmptyRecordsFrom(std::size_t at) {
  if (at < knownFollowed_) return false;
  std::vector<std::string> fields;
  std::string why;
  while (at < text_.size()) {
    const std::size_t start = at;
    if (!readRecord(at, fields, why) ||
        std::any_of(fields.begin(), fields.end(), [](const std::string& f) { return !f.empty(); })) {
      knownFollowed_ = start + 1;  // the fault, or the value, is said when it is reached
      return false;
    }
  }
  return true;
}

bool CsvReader::next(std::vector<std::string>& fields) {
  fields.clear();
  if (!error_.empty() || position_ >= text_.size()) return false;
  std::size_t at = position_;
  std::string why;
  if (!readRecord(at, fields, why)) {
    fields.clear();
    error_ = textPosition(text_.substr(start_), at - start_) + why;
    position_ = at;
    return false;
  }
  const bool empty = std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return f.empty(); });
  if (empty && onlyEmptyRecordsFrom(at)) {
    fields.clear();
    position_ = text_.size();
    return false;
  }
  position_ = at;
  ++record_;
  return true;
}

}  // namespace kelmet
