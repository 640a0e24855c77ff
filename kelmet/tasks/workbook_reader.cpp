// Reading the first worksheet row by row: the sheet's events make rows of text
// cells, which wait in a short queue until the table fill asks for them.
#include "kelmet/tasks/workbook_reader.h"

#include <algorithm>
#include <cctype>

#include "kelmet/platform/cp866.h"
#include "kelmet/tasks/fields_workbook.h"
#include "kelmet/tasks/workbook_package.h"
#include "kelmet/tasks/workbook_parts.h"
#include "kelmet/tasks/workbook_xml.h"

namespace kelmet {

namespace {

// Turns the worksheet's XML into table rows on demand. next steps the XML stream until SheetEvents
// has put at least one finished row into the shared queue, then returns one record per sheet row
// number and fills gaps in the numbering with empty rows. open has to succeed first, because it
// loads the shared strings that cells name by index. rewind starts another pass over the same
// sheet and keeps those strings.
constexpr char32_t kReplacement = 0xFFFD;

// A cell reference's column (from 0) and row (from 1; 0 when it names none).
bool readReference(std::string_view reference, std::size_t& column, std::size_t& row) {
  // The letters are digits 1 to 26 in base 26: in "AB12", A gives 1, B gives 1 * 26 + 2 = 28, and
  // the decrement makes column 27, with row 12. The last column, "XFD", gives 16384 and so 16383.
  // A fourth letter falls through to the digit loop and is refused there.
  std::size_t i = 0;
  column = 0;
  for (; i < reference.size() && std::isupper(static_cast<unsigned char>(reference[i])) != 0 && i < 3; ++i)
    column = column * 26 + static_cast<std::size_t>(reference[i] - 'A' + 1);
  if (i == 0 || column > kSheetColumnsMost) return false;
  --column;
  row = 0;
  for (std::size_t j = i; j < reference.size(); ++j) {
    // Testing row before it grows keeps the product small however many digits follow.
    if (reference[j] < '0' || reference[j] > '9' || row > kSheetRowsMost) return false;
    row = row * 10 + static_cast<std::size_t>(reference[j] - '0');
  }
  return row <= kSheetRowsMost;
}

bool readNumber(std::string_view text, std::size_t& n, std::size_t most) {
  // Ten digits at most, leading zeros included, so the sum fits a 64-bit size_t before it is
  // compared with the bound.
  if (text.empty() || text.size() > 10) return false;
  n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n <= most;
}

}  // namespace

// Decoded characters go straight to the output and are not scanned again: "_x005F_x0041_" becomes
// the literal text "_x0041_", because the scan resumes after the first run, at "x0041_".
std::string unescapedRuns(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    long code = runCode(text, i);
    if (code < 0) {
      out += text[i++];
      continue;
    }
    i += 7;
    // A high surrogate needs the run right after it: D83D then DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600. If the next run is no low surrogate, i stays before it, so it is decoded on
    // its own in the next turn.
    if (code >= 0xD800 && code <= 0xDBFF) {
      const long low = runCode(text, i);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        i += 7;
      }
    }
    // A lone surrogate has no valid UTF-8 form, so the replacement character stands in for it.
    appendUtf8(out, code >= 0xD800 && code <= 0xDFFF ? kReplacement : static_cast<char32_t>(code));
  }
  return out;
}

// The events of the sheet: rows of text cells into the reader's queue.
class SheetEvents : public XmlEvents {
 public:
  SheetEvents(const std::vector<std::string>& strings, std::deque<WorkbookReader::Row>& ready)
      : strings_(strings), ready_(ready) {}

  // Needed before each pass: a leftover lastRow_ would make row 1 look out of order, and a
  // leftover cells_ would count the sheet twice against kCellsMost. The queue is emptied by
  // rewind.
  void reset() {
    inSheetData_ = inRow_ = inCell_ = inText_ = false;
    phonetic_ = 0;
    lastRow_ = 0;
    cells_ = 0;
  }

  void start(const XmlName& name, const XmlAttributes& attributes) override {
    if (!isSpreadsheetSpace(name.space)) return;
    const std::string_view local = name.local;
    if (local == "sheetData") {
      inSheetData_ = true;
    } else if (local == "row" && inSheetData_) {
      // Rows and cells do not nest: a cell belongs to the row it stands in.
      if (inRow_) return fail("a row inside a row");
      startRow(attributes.find("r"));
    } else if (local == "c" && inRow_) {
      if (inCell_) return fail("a cell inside a cell");
      startCell(attributes.find("r"), attributes.find("t"));
    } else if (inCell_ && local == "rPh") {
      ++phonetic_;
    } else if (inCell_ && phonetic_ == 0 && (local == "v" || (local == "t" && type_ == "inlineStr"))) {
      // Text counts only inside these elements, so a formula's text or the white space between
      // tags never reaches the value.
      inText_ = true;
    }
  }

  void end(const XmlName& name) override {
    if (!isSpreadsheetSpace(name.space)) return;
    const std::string_view local = name.local;
    if (local == "v" || local == "t") {
      inText_ = false;
    } else if (local == "rPh" && phonetic_ > 0) {
      --phonetic_;
    } else if (local == "c" && inCell_) {
      endCell();
    } else if (local == "row" && inRow_) {
      inRow_ = false;
      // row_ is moved into the queue here and is built anew by startRow.
      std::vector<std::string>& cells = row_.cells;
      while (!cells.empty() && cells.back().empty()) cells.pop_back();
      // A row without a value waits for a row with one: at the sheet's end it is none.
      if (!cells.empty()) ready_.push_back(std::move(row_));
    } else if (local == "sheetData") {
      inSheetData_ = false;
    }
  }

  void text(std::string_view text) override {
    if (!inText_) return;
    // A character takes at most 7 bytes (as a _xHHHH_ run).
    if (text_.size() + text.size() > 7 * kCellLongest) return tooLong();
    // The parser may deliver one stretch of text in several pieces, and an inline string may have
    // several runs; all are joined until endCell.
    text_ += text;
  }

 private:
  void tooLong() { fail(place() + "the cell holds more than the " + std::to_string(kCellLongest) + " characters a cell may"); }
  std::string place() const {
    return "row " + std::to_string(row_.number) + ", column " + std::to_string(column_ + 1) + ": ";
  }

  // Row numbers must rise strictly, which next relies on. A row without a number follows the last
  // one; after row 2, a row numbered 5 is accepted, but another 2 is refused.
  void startRow(const char* number) {
    std::size_t n = lastRow_ + 1;
    if (number != nullptr && !readNumber(number, n, kSheetRowsMost)) return fail("the row number " + std::string(number) + " is no row of a sheet");
    if (n <= lastRow_ || n > kSheetRowsMost) return fail("row " + std::to_string(n) + " comes after row " + std::to_string(lastRow_));
    lastRow_ = n;
    inRow_ = true;
    row_ = WorkbookReader::Row{n, {}};
    // The largest value wraps to 0 when startCell adds 1, so a first cell without a reference
    // lands in column 0.
    column_ = static_cast<std::size_t>(-1);
  }

  // Counts every cell, even an empty one. A reference may place the cell anywhere in the row;
  // without one it stands right of the previous cell.
  void startCell(const char* reference, const char* type) {
    if (++cells_ > kCellsMost)
      return fail("the sheet has more than " + std::to_string(kCellsMost) + " cells, more than a table of forms may have");
    std::size_t column = column_ + 1;
    if (reference != nullptr) {
      std::size_t row = 0;
      if (!readReference(reference, column, row) || (row != 0 && row != row_.number))
        return fail("the cell reference " + std::string(reference) + " is not one of row " + std::to_string(row_.number));
    }
    if (column >= kSheetColumnsMost) return fail("a cell past the last column of a sheet");
    column_ = column;
    type_ = type != nullptr ? type : "n";
    text_.clear();
    inCell_ = true;
  }

  void endCell() {
    inCell_ = false;
    std::string value;
    if (type_ == "s") {
      std::size_t index = 0;
      if (!text_.empty()) {
        if (!readNumber(text_, index, strings_.size()) || index >= strings_.size())
          return fail(place() + "the cell names shared string " + text_ + ", which the workbook does not have");
        // Copied, since several cells may name the same string. Its runs were already read back
        // when the strings were loaded, and decoding twice would corrupt escaped underscores.
        value = strings_[index];
      }
    } else if (type_ == "inlineStr" || type_ == "str") {
      value = unescapedRuns(text_);
    } else {
      value = text_;  // a number, a boolean or an error as the workbook stores it
    }
    if (characterCount(value) > kCellLongest) return tooLong();
    // Leaving before the resize means that blank cells do not widen the row. A value in column 3
    // after one in column 0 makes four cells, the two between them empty.
    if (value.empty()) return;
    if (row_.cells.size() <= column_) row_.cells.resize(column_ + 1);
    row_.cells[column_] = std::move(value);
  }

  const std::vector<std::string>& strings_;
  std::deque<WorkbookReader::Row>& ready_;
  bool inSheetData_ = false;
  bool inRow_ = false;
  bool inCell_ = false;
  bool inText_ = false;
  int phonetic_ = 0;
  std::size_t lastRow_ = 0;
  std::size_t cells_ = 0;
  WorkbookReader::Row row_;
  std::size_t column_ = 0;
  std::string type_;
  std::string text_;
};

WorkbookReader::WorkbookReader() = default;
WorkbookReader::~WorkbookReader() = default;

bool WorkbookReader::open(WorkbookParts& parts, std::string& error) {
  parts_ = &parts;
  WorkbookPlan plan;
  if (!findFirstSheet(parts, plan, error)) return false;
  // Runs before the sheet is opened, because the parts allow one open part at a time. If the named
  // part is absent, strings_ stays empty and a cell that names a string becomes a fault.
  if (!plan.sharedStrings.empty() && parts.has(plan.sharedStrings) &&
      !readSharedStrings(parts, plan.sharedStrings, strings_, error))
    return false;
  sheet_ = plan.sheet;
  events_ = std::make_unique<SheetEvents>(strings_, ready_);
  stream_ = std::make_unique<XmlStream>(*events_);
  if (!rewind()) {
    error = error_;
    return false;
  }
  return true;
}

// Also clears an earlier error, so a new pass may follow a failed one. Returns false before a
// successful open has created the events.
bool WorkbookReader::rewind() {
  ready_.clear();
  record_ = 0;
  headerWidth_ = 0;
  error_.clear();
  if (events_ == nullptr) return false;
  events_->reset();
  return stream_->open(*parts_, sheet_, error_);
}

bool WorkbookReader::next(std::vector<std::string>& cells) {
  cells.clear();
  if (!error_.empty() || stream_ == nullptr) return false;
  std::string error;
  while (ready_.empty() && stream_->step(error)) {
  }
  if (!error.empty()) {
    error_ = error;
    // Rows finished in the same block before the fault are dropped too, and the kept error_ ends
    // all later calls until rewind.
    ready_.clear();
    return false;
  }
  if (ready_.empty()) return false;  // the empty rows at the end are no rows
  Row& row = ready_.front();
  ++record_;
  // With record_ at 3 and row 5 in front, records 3 and 4 come out empty while row 5 stays queued.
  if (row.number == record_) {
    cells = std::move(row.cells);
    ready_.pop_front();
  }  // else a row missing before it: an empty one
  // Shorter rows are padded to this width and longer ones keep their extra cells. If row 1 is
  // missing, the width is 0 and nothing is padded.
  if (record_ == 1) headerWidth_ = cells.size();
  if (cells.size() < headerWidth_) cells.resize(headerWidth_);
  return true;
}

}  // namespace kelmet
