// Option reading: long and short spellings, "-" as a name, "--".
#include "zorvan/command_line.h"

namespace zorvan {

Invocation readCommandLine(const std::vector<std::string>& arguments) {
  Invocation invocation;
  bool optionsEnded = false;
  for (const std::string& argument : arguments) {
    const bool option = !optionsEnded && argument.size() > 1 && argument[0] == '-';
    if (!option) {
      invocation.names.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "-q" || argument == "--quiet") {
      invocation.quiet = true;
    } else if (argument == "-h" || argument == "--help") {
      invocation.action = Invocation::Action::printHelp;
      return invocation;
    } else if (argument == "--version") {
      invocation.action = Invocation::Action::printVersion;
      return invocation;
    } else {
      invocation.action = Invocation::Action::usageError;
      invocation.error = "unknown option '" + argument + "'";
      return invocation;
    }
  }
  // A third name is a slip (often a shell pattern such as *.asm), never a wish to
  // ignore it: taken as it comes, the second name would be overwritten.
  if (invocation.names.size() > 2) {
    invocation.action = Invocation::Action::usageError;
    invocation.error = "extra operand '" + invocation.names[2] + "' (IN and OUT at most)";
    return invocation;
  }
  invocation.action = invocation.names.empty() ? Invocation::Action::helpMode : Invocation::Action::merge;
  return invocation;
}

}  // namespace zorvan
