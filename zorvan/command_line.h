// zorvan's command line: the options, "--" that ends them, and the names of
// the input and the output ("-" for the standard input or output).
#pragma once

#include <string>
#include <vector>

namespace zorvan {

// The version of the release, one for both programs (the build gives it); the
// banner of a merge run keeps its own text.
#ifndef ZORVAN_VERSION
#define ZORVAN_VERSION "0"
#endif
inline constexpr const char* kVersion = ZORVAN_VERSION;
inline constexpr const char* kUsage = "Usage: zorvan [-q] [IN [OUT]]   (zorvan --help for more)";

struct Invocation {
  enum class Action {
    helpMode,    // no names: the help file on the console
    printHelp,   // -h, --help: the help file on the standard output
    printVersion,
    merge,
    usageError,  // an unknown option
  };
  Action action = Action::helpMode;
  bool quiet = false;              // -q, --quiet
  std::vector<std::string> names;  // IN and OUT; further names are ignored
  std::string error;               // what was wrong, for a usage error
};

// Reads the arguments after the program's name. Options may stand anywhere
// before "--"; the first of --help, --version or an unknown option decides.
Invocation readCommandLine(const std::vector<std::string>& arguments);

}  // namespace zorvan
