// Finding a workbook's parts through its package's relationships: the main part
// that _rels/.rels names, its first worksheet (the first <sheet> of the
// workbook whose relationship is a worksheet) and its shared strings; and the
// shared strings themselves, as text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelmet {

class WorkbookParts;

struct WorkbookPlan {
  std::string sheet;          // the part of the first worksheet
  std::string sharedStrings;  // the shared strings' part, or empty
};

bool findFirstSheet(WorkbookParts& parts, WorkbookPlan& plan, std::string& error);

// Every string of the part, in order (rich text runs joined, phonetic runs left
// out, _xHHHH_ runs read back); false at a fault, at a string longer than a cell
// may be, or at more strings than a sheet may have cells.
bool readSharedStrings(WorkbookParts& parts, const std::string& name, std::vector<std::string>& strings,
                       std::string& error);

// Whether a namespace is SpreadsheetML's (transitional or strict).
bool isSpreadsheetSpace(std::string_view space);

}  // namespace kelmet
