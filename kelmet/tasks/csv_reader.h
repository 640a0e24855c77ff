// A strict reader of CSV tables (RFC 4180) for input from outside: records end
// with CR LF or LF, fields are separated by one separator, and a field that
// starts with a quote runs to the next lone quote, holding separators, line ends
// and doubled quotes (each a quote). The separator is a comma, or a semicolon or
// a tab (as spreadsheets write tables in settings whose decimal mark is a
// comma): the byte after the header's first cell, which names the file column
// ("file"). Records at the end whose fields are all empty (blank lines, or lines
// of separators only) are no records. The reader walks the text a record at a
// time; a text that comes in pieces (the standard input) is held only from the
// record being read on, so memory grows with the longest record, not the table.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "kelmet/tasks/table_rows.h"

namespace kelmet {

// Where a table's text comes from, piece by piece.
class TableText {
 public:
  // Appends the next piece of the text to `text`; false when no more comes (at
  // the end, or when the source stopped: see refusal).
  virtual bool more(std::string& text) = 0;
  // Why the source stopped before the end, or empty: the whole line to say, and
  // whether it is the table's own fault (so that "no form was written" follows).
  virtual const std::string& refusal() const = 0;
  virtual bool tableFault() const = 0;

 protected:
  ~TableText() = default;
};

class CsvReader : public TableRows {
 public:
  // The whole text at once. A UTF-8 byte order mark at its start (as some
  // spreadsheets write one) is skipped.
  explicit CsvReader(std::string_view text);
  // The text as the source gives it (which must outlive the reader).
  explicit CsvReader(TableText& source);

  // The next record's fields. False at the end of the text, and at the first
  // fault, which error() then describes ("line L, column C: why"); the reader
  // stays there.
  bool next(std::vector<std::string>& fields) override;

  const std::string& error() const override { return error_; }
  // The record last returned, counted from 1 (the header is record 1).
  std::size_t record() const override { return record_; }
  bool unreadable() const override { return unreadable_; }
  bool sayNoForm() const override { return sayNoForm_; }
  // The separator, decided from the header when the first record is read (a
  // comma until then).
  char separator() const { return separator_; }

 private:
  std::string_view text() const { return source_ != nullptr ? std::string_view(buffer_) : whole_; }
  // Reads more of the text from the source; false when no more comes.
  bool more();
  // Makes sure the text from at_ holds the whole next record (up to its line
  // end outside quotes), or all there is; false when the source stopped.
  bool wholeRecord();
  void start();
  // Reads the record at `at` into fields and moves `at` past it; false with the
  // reason in why (and `at` at the fault) when it is not a record.
  bool readRecord(std::size_t& at, std::vector<std::string>& fields, std::string& why) const;
  // Moves on past a record that was read, counting its lines.
  void pass(std::size_t to);

  std::string_view whole_;
  TableText* source_ = nullptr;
  std::string buffer_;      // the text read from the source, from a record's start on
  bool ended_ = false;      // nothing more comes
  bool started_ = false;
  char separator_ = ',';
  std::size_t at_ = 0;      // where the next record starts in text()
  std::size_t scanned_ = 0; // how far from at_ the search for the record's end has looked
  bool quoted_ = false;     // the search is inside quotes there
  std::size_t line_ = 1;    // the line the next record starts on
  std::size_t record_ = 0;
  // Empty records read but not yet returned (their field counts): they are rows
  // when a record with a value (or a fault) follows, and none at the end.
  std::deque<std::size_t> empty_;
  bool releasing_ = false;  // the empty records before the next one are being returned
  std::string error_;
  bool unreadable_ = false;
  bool sayNoForm_ = true;
};

// The name of a separator in messages: "a comma", "a semicolon", "a tab".
std::string separatorName(char separator);

}  // namespace kelmet
