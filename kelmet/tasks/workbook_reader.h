// The first worksheet of a workbook (Office Open XML, .xlsx) as the rows of a
// table: every cell as text (a shared string, an inline string, or else the
// text the workbook stores for the cell, so a number as written there), its
// _xHHHH_ runs read back as their characters. Rows count as the sheet numbers
// them, a missing row being an empty one; empty rows at the end are no rows;
// every row is as wide as the header row (row 1), empty cells at a row's end
// left out before. The package's relationships lead to the sheet and its shared
// strings, which are held; the sheet itself is read as a stream, a block at a
// time, once per pass. A sheet of more than kCellsMost cells is refused, and so
// is a cell longer than a workbook's cell may be.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "kelmet/tasks/table_rows.h"

namespace kelmet {

class WorkbookParts;
class XmlStream;
class SheetEvents;

inline constexpr std::size_t kCellsMost = std::size_t{1} << 22;
inline constexpr std::size_t kSheetRowsMost = 1048576;
inline constexpr std::size_t kSheetColumnsMost = 16384;

class WorkbookReader : public TableRows {
 public:
  WorkbookReader();
  ~WorkbookReader() override;
  // Finds the first worksheet of the parts (which must outlive this) and reads
  // its shared strings; false with the reason in error.
  bool open(WorkbookParts& parts, std::string& error);

  bool next(std::vector<std::string>& cells) override;
  const std::string& error() const override { return error_; }
  std::size_t record() const override { return record_; }
  bool rewind() override;

  // A parsed row of the sheet: its number and its cells, empty ones at the end
  // left out.
  struct Row {
    std::size_t number = 0;
    std::vector<std::string> cells;
  };

 private:
  WorkbookParts* parts_ = nullptr;
  std::string sheet_;
  std::vector<std::string> strings_;  // the shared strings
  std::unique_ptr<SheetEvents> events_;
  std::unique_ptr<XmlStream> stream_;
  std::deque<Row> ready_;  // rows parsed, not yet returned
  std::size_t record_ = 0;
  std::size_t headerWidth_ = 0;
  std::string error_;
};

// Text with every _xHHHH_ run (a character a workbook's string escapes) as its
// character, pairs of surrogates as one.
std::string unescapedRuns(std::string_view text);

}  // namespace kelmet
