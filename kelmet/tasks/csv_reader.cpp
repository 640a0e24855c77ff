// The CSV reader: the separator from the header, one record at a time, every
// fault named with its place.
#include "kelmet/tasks/csv_reader.h"

#include <algorithm>

#include "kelmet/tasks/text_position.h"

namespace kelmet {

namespace {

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

CsvReader::CsvReader(std::string_view text) : whole_(text) {}

CsvReader::CsvReader(TableText& source) : source_(&source) {}

bool CsvReader::more() {
  if (ended_ || source_ == nullptr) return false;
  // What was read before the record at hand is let go.
  if (at_ > (std::size_t{1} << 20) && at_ > buffer_.size() / 2) {
    buffer_.erase(0, at_);
    at_ = 0;
  }
  if (source_->more(buffer_)) return true;
  ended_ = true;
  if (!source_->refusal().empty()) {
    error_ = source_->refusal();
    unreadable_ = true;
    sayNoForm_ = source_->tableFault();
  }
  return false;
}

void CsvReader::start() {
  started_ = true;
  // Enough for a quoted "file" header cell and its separator after the mark.
  while (source_ != nullptr && buffer_.size() < kByteOrderMark.size() + 7 && more()) {
  }
  if (startsWithMark(text())) at_ = kByteOrderMark.size();
  separator_ = separatorOf(text().substr(at_));
}

bool CsvReader::wholeRecord() {
  if (source_ == nullptr) return true;
  for (;;) {
    const std::string_view t = text();
    std::size_t i = at_ + scanned_;
    for (; i < t.size(); ++i) {
      const char c = t[i];
      if (c == '"')
        quoted_ = !quoted_;
      else if (c == '\n' && !quoted_)
        return true;
    }
    scanned_ = i - at_;
    if (!more()) return !unreadable_;
  }
}

void CsvReader::pass(std::size_t to) {
  const std::string_view t = text();
  line_ += static_cast<std::size_t>(std::count(t.begin() + static_cast<std::ptrdiff_t>(at_),
                                               t.begin() + static_cast<std::ptrdiff_t>(to), '\n'));
  at_ = to;
  scanned_ = 0;
  quoted_ = false;
}

bool CsvReader::readRecord(std::size_t& at, std::vector<std::string>& fields, std::string& why) const {
  const std::string_view t = text();
  fields.clear();
  const std::size_t size = t.size();
  for (;;) {
    std::string field;
    if (at < size && t[at] == '"') {
      const std::size_t opened = at++;
      for (;;) {
        if (at >= size) {
          at = opened;
          why = "the quoted field is never closed";
          return false;
        }
        const char c = t[at++];
        if (c != '"') {
          field += c;
        } else if (at < size && t[at] == '"') {
          field += '"';
          ++at;
        } else {
          break;
        }
      }
      if (at < size && t[at] != separator_ && t[at] != '\r' && t[at] != '\n') {
        why = "a closing quote must be followed by " + separatorName(separator_) + " or the line's end";
        return false;
      }
    } else {
      // The field's end: a plain loop (find_first_of looks each byte up in the set
      // on its own).
      std::size_t end = at;
      while (end < size && t[end] != separator_ && t[end] != '"' && t[end] != '\r' && t[end] != '\n') ++end;
      if (end < size && t[end] == '"') {
        at = end;
        why = "a quote inside a field that does not start with one";
        return false;
      }
      field.assign(t.substr(at, end - at));
      at = end;
    }
    fields.push_back(std::move(field));
    if (at >= size) return true;  // the last record, without a line end
    const char c = t[at];
    if (c == separator_) {
      ++at;
      continue;
    }
    if (c == '\n') {
      ++at;
      return true;
    }
    if (at + 1 < size && t[at + 1] == '\n') {
      at += 2;
      return true;
    }
    why = "a CR outside quotes must be followed by LF";
    return false;
  }
}

bool CsvReader::next(std::vector<std::string>& fields) {
  fields.clear();
  if (!started_) start();
  if (releasing_ && !empty_.empty()) {
    fields.assign(empty_.front(), std::string());
    empty_.pop_front();
    ++record_;
    return true;
  }
  releasing_ = false;
  for (;;) {
    fields.clear();
    if (!error_.empty() || !wholeRecord()) return false;
    const std::string_view t = text();
    if (at_ >= t.size()) {
      empty_.clear();  // empty records at the end are none
      return false;
    }
    std::size_t at = at_;
    std::string why;
    const bool read = readRecord(at, fields, why);
    const bool empty = read && std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return f.empty(); });
    if (!empty && !empty_.empty()) {
      // The empty records before it are rows: they come first, and this record
      // (or fault) is read again after them.
      releasing_ = true;
      return next(fields);
    }
    if (!read) {
      fields.clear();
      error_ = textPosition(t.substr(at_), at - at_, line_) + why;
      return false;
    }
    pass(at);
    if (empty) {
      empty_.push_back(fields.size());
      continue;
    }
    ++record_;
    return true;
  }
}

}  // namespace kelmet
