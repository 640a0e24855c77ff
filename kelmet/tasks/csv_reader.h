// A strict reader of CSV tables (RFC 4180) for input from outside: records end
// with CR LF or LF, fields are separated by one separator, and a field that
// starts with a quote runs to the next lone quote, holding separators, line ends
// and doubled quotes (each a quote). The separator is a comma, or a semicolon or
// a tab (as spreadsheets write tables in settings whose decimal mark is a
// comma): the byte after the header's first cell, which names the file column
// ("file"). Records at the end whose fields are all empty (blank lines, or lines
// of separators only) are no records. The reader walks the text a record at a
// time, so a table can be read twice without keeping its records.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "kelmet/tasks/table_rows.h"

namespace kelmet {

class CsvReader : public TableRows {
 public:
  // A UTF-8 byte order mark at the start of the text (as some spreadsheets
  // write one) is skipped.
  explicit CsvReader(std::string_view text);

  // The next record's fields. False at the end of the text, and at the first
  // fault, which error() then describes ("line L, column C: why"); the reader
  // stays there.
  bool next(std::vector<std::string>& fields) override;

  const std::string& error() const override { return error_; }
  // The record last returned, counted from 1 (the header is record 1).
  std::size_t record() const override { return record_; }
  bool rewind() override;
  char separator() const { return separator_; }

 private:
  // Reads the record at `at` into fields and moves `at` past it; false with the
  // reason in why (and `at` at the fault) when it is not a record.
  bool readRecord(std::size_t& at, std::vector<std::string>& fields, std::string& why) const;
  // Whether only records with every field empty follow `at` up to the end.
  bool onlyEmptyRecordsFrom(std::size_t at);

  std::string_view text_;
  std::size_t start_ = 0;  // after the byte order mark
  char separator_ = ',';
  std::size_t position_ = 0;
  std::size_t record_ = 0;
  std::string error_;
  std::size_t knownFollowed_ = 0;  // a record with a value (or a fault) starts here
};

// The name of a separator in messages: "a comma", "a semicolon", "a tab".
std::string separatorName(char separator);

}  // namespace kelmet
