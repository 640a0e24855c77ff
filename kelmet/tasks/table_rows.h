// The rows of a table from outside, as the table fill reads them: a CSV text or
// a workbook's sheet, a row of text cells at a time, from the first row again as
// often as asked (the fill checks every row before it writes the first form).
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
  // Back before the first row; false (error() says why) when the table cannot be
  // read again.
  virtual bool rewind() = 0;
};

}  // namespace kelmet
