// The command line of kelmet: the options, checked before anything touches the
// terminal, and what they ask for (the editor on a form, a help text, an export
// or a fill, or a usage error).
#pragma once

#include <string>
#include <vector>

namespace kelmet {

enum class Task {
  edit,     // the full-screen editor on operands[0] (none: the usage screen)
  help,     // -h, --help
  version,  // --version
  text,     // --text FORM
  fromText, // --from-text [--approximate] TEXT OUT
  html,     // --html FORM
  fields,   // --fields [--csv | --xlsx] FORM...
  fill,     // --fill TEMPLATE OUT, --fill --csv | --xlsx TEMPLATE FOLDER
  restore,  // --restore [--force] DUMP FORM
  misuse,   // an unknown option or a wrong combination: `error` says which
};

struct CommandLine {
  Task task = Task::edit;
  std::vector<std::string> operands;
  bool csv = false;
  bool xlsx = false;
  bool approximate = false;
  bool force = false;
  std::string error;  // for misuse: one line without the program's name
};

// Reads the arguments after the program's name. Options may stand anywhere
// before "--", which ends them; "-" alone is an operand.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The usage lines, and the help text (the usage followed by a summary of the options).
std::string usageText();
std::string helpText();
std::string versionText();

// Runs every task but the editor without touching the terminal; returns the
// exit status (0 done, 1 a form or an output failed, 2 a usage error).
int runCommandLineTask(const CommandLine& line);

}  // namespace kelmet
