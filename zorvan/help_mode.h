// Help mode: zorvan started without arguments shows the help file zvinfo.inf
// that lies beside the program.
#pragma once

#include <string>

#include "zorvan/console.h"

namespace zorvan {

// The path of the running program as the system reports it (/proc/self/exe);
// empty when the system reports none.
std::string programPath();

// Shows the help file; returns the exit status: 0 when it was shown, 1 when it
// could not be opened.
int runHelpMode(Console& console, const std::string& helpFile);

}  // namespace zorvan
