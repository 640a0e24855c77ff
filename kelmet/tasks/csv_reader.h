// A strict reader of CSV tables (RFC 4180) for input from outside: records end
// with CR LF or LF, fields are separated by commas, and a field that starts with
// a quote runs to the next lone quote, holding commas, line ends and doubled
// quotes (each a quote). The reader walks the text a record at a time, so a table
// can be read twice without keeping its records.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelmet {

class CsvReader {
 public:
  // A UTF-8 byte order mark at the start of the text (as some spreadsheets
  // write one) is skipped.
  explicit CsvReader(std::string_view text);

  // The next record's fields. False at the end of the text, and at the first
  // fault, which error() then describes ("line L, column C: why"); the reader
  // stays there. A text that ends with a line end has no empty record after it.
  bool next(std::vector<std::string>& fields);

  const std::string& error() const { return error_; }
  // The record last returned, counted from 1 (the header is record 1).
  std::size_t record() const { return record_; }

 private:
  bool fail(std::size_t at, const std::string& why);

  std::string_view text_;
  std::size_t position_ = 0;
  std::size_t record_ = 0;
  std::string error_;
};

}  // namespace kelmet
