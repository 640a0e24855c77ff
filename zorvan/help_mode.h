// The help text: the help file zvinfo.inf, looked for beside the program and
// then in ../share/zorvan/ relative to it (where an install puts it). Help mode
// (no arguments) shows it on the console; --help writes it to the standard
// output.
#pragma once

#include <string>
#include <vector>

#include "zorvan/console.h"

namespace zorvan {

// The path of the running program as the system reports it (/proc/self/exe);
// empty when the system reports none.
std::string programPath();

// The places the help file is looked for, in order.
std::vector<std::string> helpFilePlaces(const std::string& programPath);

// Writes the first help file that opens to `fd`; returns the exit status: 0
// when it was written, 1 (with the message on the console) when none opens.
int showHelpFile(int fd, const std::vector<std::string>& places, Console& console);

}  // namespace zorvan
