// The check the CSV fuzz target runs on every input, also run over the kept
// inputs of fuzz/csv_regressions by the command-line test suite: the input read
// as a table to its end or its first fault, whole and in pieces alike. A fault must say where; a table read
// whole must come back record for record when written again (fields quoted only
// where needed, and every field quoted), and a text without quotes or lone CRs
// must read as its lines split at the separator (a comma, or the semicolon or tab
// after a first cell "file"), less the lines of empty fields at its end.
// Self-contained (no test framework), header only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kelmet/tasks/csv_reader.h"

namespace kelmet::fuzzing {

using CsvRecords = std::vector<std::vector<std::string>>;

// A text given to the reader in pieces of one size, as the standard input comes.
class CsvPieces final : public TableText {
 public:
  CsvPieces(std::string_view text, std::size_t size) : text_(text), size_(size) {}
  bool more(std::string& text) override {
    if (at_ >= text_.size()) return false;
    text += text_.substr(at_, size_);
    at_ += size_;
    return true;
  }
  const std::string& refusal() const override { return none_; }
  bool tableFault() const override { return false; }

 private:
  std::string_view text_;
  std::size_t size_;
  std::size_t at_ = 0;
  std::string none_;
};

// Every record of the text (given whole, or in pieces of `pieces` bytes), and
// the separator the reader took from its header; false when the reader stopped
// at a fault.
inline bool readCsvRecords(std::string_view text, CsvRecords& records, std::string& error, std::size_t pieces = 0,
                           char* separator = nullptr) {
  CsvPieces source(text, pieces);
  CsvReader whole(text);
  CsvReader streamed(source);
  CsvReader& reader = pieces == 0 ? whole : streamed;
  records.clear();
  std::vector<std::string> fields;
  while (reader.next(fields)) records.push_back(fields);
  error = reader.error();
  if (separator != nullptr) *separator = reader.separator();
  return error.empty();
}

inline std::string writeCsvRecords(const CsvRecords& records, bool quoteAll) {
  std::string out;
  for (std::size_t r = 0; r < records.size(); ++r) {
    for (std::size_t f = 0; f < records[r].size(); ++f) {
      const std::string& field = records[r][f];
      if (f > 0) out += ',';
      // A field at the very start that begins like a byte order mark is quoted,
      // or the reader would skip those bytes.
      const bool first = r == 0 && f == 0 && field.rfind("\xEF\xBB\xBF", 0) == 0;
      // A field with a semicolon or a tab is quoted too, so that a first field
      // like "file;x" is not taken for a header with another separator.
      if (!quoteAll && !first && field.find_first_of(",;\t\"\r\n") == std::string::npos) {
        out += field;
        continue;
      }
      out += '"';
      for (const char c : field) {
        if (c == '"') out += '"';
        out += c;
      }
      out += '"';
    }
    out += "\r\n";
  }
  return out;
}

// The records of a text without quotes and lone CRs, by splitting at the
// separator, without the records of empty fields at the end.
inline CsvRecords splitPlainCsv(std::string_view text, char separator) {
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.remove_prefix(3);
  CsvRecords records;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string> fields;
    for (;;) {
      const std::size_t comma = line.find(separator);
      fields.emplace_back(line.substr(0, comma));
      if (comma == std::string_view::npos) break;
      line.remove_prefix(comma + 1);
    }
    records.push_back(std::move(fields));
  }
  auto empty = [](const std::vector<std::string>& record) {
    for (const std::string& field : record)
      if (!field.empty()) return false;
    return true;
  };
  while (!records.empty() && empty(records.back())) records.pop_back();
  return records;
}

inline bool isPlainCsv(std::string_view text) {
  if (text.find('"') != std::string_view::npos) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
  return true;
}

// Empty when the reader passed; otherwise what went wrong.
inline std::string checkCsv(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CsvRecords records;
  std::string error;
  char separator = ',';
  const bool whole = readCsvRecords(text, records, error, 0, &separator);
  if (records.size() > size + 1) return "more records than bytes";
  // The same text in pieces, as the standard input gives it, reads the same.
  CsvRecords streamed;
  std::string streamedError;
  readCsvRecords(text, streamed, streamedError, 1 + (size > 0 ? data[0] % 13 : 0));
  if (streamed != records || streamedError != error) return "the text in pieces reads otherwise than whole";
  if (isPlainCsv(text)) {
    if (!whole) return "a plain text was refused: " + error;
    if (records != splitPlainCsv(text, separator))
      return "a plain text read otherwise than split at line ends and separators";
  }
  if (!whole) {
    if (error.rfind("line ", 0) != 0 || error.find(", column ") == std::string::npos)
      return "a fault without its place: " + error;
    return "";
  }
  for (const bool quoteAll : {false, true}) {
    CsvRecords again;
    if (!readCsvRecords(writeCsvRecords(records, quoteAll), again, error)) return "the written table is refused: " + error;
    if (again != records) return quoteAll ? "the fully quoted table reads back otherwise" : "the table reads back otherwise";
  }
  return "";
}

}  // namespace kelmet::fuzzing
