// The command-line tasks between forms and spreadsheets: the fields of forms as a
// workbook on the standard output, and a folder of forms filled from a CSV table
// or a workbook on the standard input. Each says what went wrong on the standard error stream
// and returns its exit status (0 done, 1 a form, the table or an output failed).
#pragma once

#include <string>
#include <vector>

namespace kelmet {

// The table of --fields --csv as a workbook; refused when the standard output is
// a terminal.
int exportFieldsWorkbook(const std::vector<std::string>& forms);

// Reads the table from the standard input (at most kTableLargest bytes).
int fillFolderFromInput(const std::string& templateForm, const std::string& folder);

// Reads the workbook from the standard input (at most kTableLargest bytes; not
// from a terminal) and fills from its first worksheet as from a CSV table.
int fillFolderFromWorkbook(const std::string& templateForm, const std::string& folder);

inline constexpr std::size_t kTableLargest = std::size_t{1} << 30;

}  // namespace kelmet
