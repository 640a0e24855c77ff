// The check the workbook fuzz target runs on every input, also run over the
// kept inputs of fuzz/workbook_regressions by the command-line test suite. An
// input that starts like a zip archive ("PK") is read as a whole workbook;
// any other is cut at its NUL bytes into the XML of the first sheet, of the
// shared strings, of the workbook and of its relationships (a part not given is
// a plain one), so that the XML is fuzzed past the archive's check sums. The
// rows read must be numbered one after the other, none narrower than the header
// row, each cell valid UTF-8 of at most a cell's characters; a fault must say
// what; and the rows, and whether there is a fault, must come out the same when
// the parts are read again in blocks of another size (up to a fault, where the
// rows before it depend on how far a block reaches). Self-contained (no test framework), header only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kelmet/platform/cp866.h"
#include "kelmet/tasks/fields_workbook.h"
#include "kelmet/tasks/workbook_package.h"
#include "kelmet/tasks/workbook_parts.h"
#include "kelmet/tasks/workbook_reader.h"

namespace kelmet::fuzzing {

// Parts held in memory, read in blocks of at most `block` bytes.
class PartsInMemory : public WorkbookParts {
 public:
  PartsInMemory(std::map<std::string, std::string> parts, std::size_t block) : parts_(std::move(parts)), block_(block) {}
  bool open(const std::string& name, std::string& error) override {
    const auto found = parts_.find(name);
    if (found == parts_.end()) {
      error = "the workbook has no part " + name;
      return false;
    }
    open_ = found->second;
    return true;
  }
  long read(char* buffer, std::size_t size, std::string&) override {
    const std::size_t n = std::min({size, block_, open_.size()});
    std::copy_n(open_.data(), n, buffer);
    open_.remove_prefix(n);
    return static_cast<long>(n);
  }
  bool has(const std::string& name) override { return parts_.count(name) != 0; }

 private:
  std::map<std::string, std::string> parts_;
  std::size_t block_;
  std::string_view open_;
};

inline std::map<std::string, std::string> partsOf(std::string_view input) {
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string links = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string package = "http://schemas.openxmlformats.org/package/2006/relationships";
  std::vector<std::string> given;
  for (std::size_t at = 0; given.size() < 4;) {
    const std::size_t end = std::min(input.find('\0', at), input.size());
    given.emplace_back(input.substr(at, end - at));
    if (end >= input.size()) break;
    at = end + 1;
  }
  given.resize(4);
  auto or_ = [](const std::string& part, const std::string& plain) { return part.empty() ? plain : part; };
  return {
      {"_rels/.rels", "<Relationships xmlns=\"" + package + "\"><Relationship Id=\"r\" Type=\"" + links +
                          "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml", given[0]},
      {"xl/sharedStrings.xml", or_(given[1], "<sst xmlns=\"" + main + "\"/>")},
      {"xl/workbook.xml", or_(given[2], "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + links +
                                            "\"><sheets><sheet r:id=\"s\"/></sheets></workbook>")},
      {"xl/_rels/workbook.xml.rels",
       or_(given[3], "<Relationships xmlns=\"" + package + "\"><Relationship Id=\"s\" Type=\"" + links +
                         "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"t\" Type=\"" + links +
                         "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>")},
  };
}

struct WorkbookRows {
  std::vector<std::vector<std::string>> rows;
  std::string error;
};

inline bool validUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    if (decodeUtf8(text, i, length) < 0) return false;
    i += length;
  }
  return true;
}

// Every row of the parts (reading twice: from the start and after a rewind);
// empty when all is well, else what went wrong.
inline std::string readWorkbook(WorkbookParts& parts, WorkbookRows& read) {
  WorkbookReader reader;
  std::string error;
  if (!reader.open(parts, error)) {
    read.error = error;
    return error.empty() ? "a workbook refused without a reason" : "";
  }
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1 && !reader.rewind()) return "the sheet cannot be read again: " + reader.error();
    WorkbookRows rows;
    std::vector<std::string> cells;
    while (reader.next(cells)) {
      if (reader.record() != rows.rows.size() + 1) return "a row numbered out of turn";
      if (!rows.rows.empty() && cells.size() < rows.rows.front().size()) return "a row narrower than the header";
      for (const std::string& cell : cells) {
        if (!validUtf8(cell)) return "a cell that is not UTF-8";
        if (characterCount(cell) > kCellLongest) return "a cell longer than a cell may be";
      }
      rows.rows.push_back(cells);
    }
    rows.error = reader.error();
    if (pass == 0) read = rows;
    if (pass == 1 && (rows.rows != read.rows || rows.error != read.error)) return "the second reading differs";
  }
  return "";
}

inline std::string checkWorkbook(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.substr(0, 2) == "PK") {
    ZipParts zip;
    std::string error;
    if (!zip.load(input, error)) return error.empty() ? "an archive refused without a reason" : "";
    WorkbookRows rows;
    return readWorkbook(zip, rows);
  }
  WorkbookRows whole;
  WorkbookRows small;
  PartsInMemory wholeParts(partsOf(input), std::size_t{1} << 16);
  PartsInMemory smallParts(partsOf(input), 1 + size % 13);
  if (std::string failure = readWorkbook(wholeParts, whole); !failure.empty()) return failure;
  if (std::string failure = readWorkbook(smallParts, small); !failure.empty()) return failure + " (in small blocks)";
  // (The XML parser may name a fault otherwise when it meets it in another block.)
  if (whole.error.empty() != small.error.empty()) return "a fault found in blocks of one size only";
  // Before a fault, the rows parsed so far depend on how far the blocks reach.
  const auto& fewer = whole.rows.size() < small.rows.size() ? whole.rows : small.rows;
  const auto& more = whole.rows.size() < small.rows.size() ? small.rows : whole.rows;
  if (!std::equal(fewer.begin(), fewer.end(), more.begin()) || (whole.error.empty() && fewer.size() != more.size()))
    return "the rows differ with the size of the blocks read";
  return "";
}

}  // namespace kelmet::fuzzing
