// The rows of a table from outside, as the table fill reads them: a CSV text or
// a workbook's sheet, a row of text cells at a time, once.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kelmet {

class TableRows {
 public:
  virtual ~TableRows() = default;
  // The next row's cells. False at the end of the table, and at the first fault,
  // which error() then describes; the reader stays there.
  virtual bool next(std::vector<std::string>& cells) = 0;
  virtual const std::string& error() const = 0;
  // The row last returned, counted as a spreadsheet counts it (the header is 1).
  virtual std::size_t record() const = 0;
  // Whether the rows stopped because the table cannot be read as a whole (it is
  // not text, too large, or its input failed): error() is then the whole line to
  // say, instead of any fault of the rows, and sayNoForm() whether "no form was
  // written" follows it.
  virtual bool unreadable() const { return false; }
  virtual bool sayNoForm() const { return true; }
};

}  // namespace kelmet
