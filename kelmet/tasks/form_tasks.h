// The command-line tasks on forms: the exports to the standard output and the
// fill. None of them touches the terminal; each returns its exit status (0 done,
// 1 when a form could not be read or an output not be written) after saying why
// on the standard error stream.
#pragma once

#include <string>
#include <vector>

namespace kelmet {

int exportText(const std::string& form);
int exportHtml(const std::string& form);
int exportFields(const std::vector<std::string>& forms, bool csv);
// Reads the values from the standard input.
int fillTemplate(const std::string& templateForm, const std::string& out);

}  // namespace kelmet
