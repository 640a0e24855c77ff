// The command-line tasks on forms: the exports to the standard output and the
// fill. None of them touches the terminal; each returns its exit status (0 done,
// 1 when a form could not be read or an output not be written) after saying why
// on the standard error stream.
#pragma once

#include <string>
#include <vector>

namespace kelmet {

class OutputBuffer;

int exportText(const std::string& form);
int exportHtml(const std::string& form);
int exportFields(const std::vector<std::string>& forms, bool csv);
// The CSV table of the forms' fields (what --fields --csv writes) into out; the
// status as exportFields gives it, the output not yet flushed; kOutOfMemory
// (said) when memory ran out.
int writeFieldsTable(const std::vector<std::string>& forms, OutputBuffer& out);
inline constexpr int kOutOfMemory = -2;
// Reads the values from the standard input.
int fillTemplate(const std::string& templateForm, const std::string& out);
// Writes the new form OUT made from the UTF-8 text file TEXT (with
// `approximate`, typographic characters as their plain counterparts).
int makeFormFromText(const std::string& textName, const std::string& out, bool approximate);

}  // namespace kelmet
