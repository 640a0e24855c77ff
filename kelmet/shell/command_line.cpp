// Reading kelmet's command line: the option table, the checks of what goes with
// what, and the texts of --help and --version. The editor is started by main;
// every other task runs here and ends with an exit status.
#include "kelmet/shell/command_line.h"

#include <unistd.h>

#include <cstdio>
#include <string_view>

#ifndef KELMET_VERSION
// Used when the build defines no version of its own. Any replacement has to be a string literal
// too, because versionText() joins it to its neighbours by literal concatenation.
#define KELMET_VERSION "0"
#endif

namespace kelmet {

namespace {

// Kept apart from 1, which runCommandLineTask returns when the help or version text could not be
// written.
constexpr int kUsageError = 2;

struct OptionEntry {
  std::string_view name;
  Task task;
};

// A name needs a leading '-' and at least two characters, or parseCommandLine takes it for an
// operand before it searches here.
constexpr OptionEntry kOptions[] = {
    {"-h", Task::help},
    {"--help", Task::help},
    {"--version", Task::version},
};

// write() may take fewer bytes than offered, so each pass goes on from the count done: if 100 of
// 300 bytes went out, the next call offers the last 200.
bool writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

CommandLine misuse(std::string error) {
  CommandLine line;
  line.task = Task::misuse;
  line.error = std::move(error);
  return line;
}

}  // namespace

// One pass, left to right. "--version -h" and "-h --version" both end as help, since version never
// replaces help. Operands are collected without checking their number.
CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool optionsEnded = false;
  for (const std::string& argument : arguments) {
    // An empty argument and a lone "-" are operands, and so is whatever follows "--", even a
    // second "--".
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      line.operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    const OptionEntry* found = nullptr;
    for (const OptionEntry& entry : kOptions)
      if (entry.name == argument) found = &entry;
    // Returns a fresh CommandLine, so operands and an earlier -h are dropped: "-h -x" is misuse,
    // not help.
    if (found == nullptr) return misuse("unknown option '" + argument + "'");
    // --help and --version win over everything else that is valid.
    if (line.task == Task::edit || found->task == Task::help ||
        (found->task == Task::version && line.task != Task::help))
      line.task = found->task;
  }
  return line;
}

std::string usageText() {
  return "Usage: kelmet [--] FILE\n"
         "       kelmet -h | --help | --version\n";
}

std::string helpText() {
  return usageText() +
         "\n"
         "Edits the form FILE (code page 866 text, attributes in the .kmt file beside it)\n"
         "on an 80x25 screen.\n"
         "\n"
         "  -h, --help   show this text and exit\n"
         "  --version    show the program's name and version and exit\n"
         "  --           end of the options (a form named -x: kelmet -- -x)\n";
}

std::string versionText() { return "kelmet " KELMET_VERSION "\n"; }

int runCommandLineTask(const CommandLine& line) {
  switch (line.task) {
    case Task::help:
      return writeAll(STDOUT_FILENO, helpText()) ? 0 : 1;
    case Task::version:
      return writeAll(STDOUT_FILENO, versionText()) ? 0 : 1;
    case Task::misuse:
      // The result of the write is ignored because the status reports failure either way.
      writeAll(STDERR_FILENO, "kelmet: " + line.error + "\n" + usageText());
      return kUsageError;
    default:
      return kUsageError;
  }
}

}  // namespace kelmet
