// The fields' table as a spreadsheet: an Office Open XML workbook of one sheet
// with the CSV table's rows, made with libxlsxwriter. Every cell is a text cell
// in the text number format, so a spreadsheet never takes a value for a number,
// a date or a formula (0012345 stays 0012345, =1+1 stays text); the header row is
// bold and stays in view, and each column is as wide as its longest value, up to
// a limit. A value reads back as written, also one that holds a run like _x0041_,
// which a spreadsheet would otherwise take for an escaped character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelmet {

// The most characters a workbook's cell holds, and the widest column made.
inline constexpr std::size_t kCellLongest = 32767;
inline constexpr std::size_t kColumnWidest = 60;

// The characters of UTF-8 text.
std::size_t characterCount(std::string_view text);

// The code of a _xHHHH_ run (four hexadecimal digits) at text[at], or -1: how a
// workbook's strings mark a character they cannot hold.
long runCode(std::string_view text, std::size_t at);

// Writes the table (CSV as the fields' CSV writer makes it) as a workbook to the
// descriptor out. libxlsxwriter writes to a named file: the workbook is made in a
// private temporary file in $TMPDIR (or /tmp), copied to out and removed. A value
// longer than a cell holds is left out, its row and column named in `faults`.
// False, with the reason in error, when the workbook could not be made or
// written; std::bad_alloc when memory ran out (the temporary file removed).
bool writeTableWorkbook(std::string_view csv, int out, std::vector<std::string>& faults, std::string& error);

}  // namespace kelmet
