// Reading kelmet's command line: the option table, the checks of what goes with
// what, and the texts of --help and --version. The editor is started by main;
// every other task runs from here and ends with an exit status.
#include "kelmet/tasks/command_line.h"

#include <unistd.h>

#include <string_view>

#include "kelmet/platform/write_all.h"
#include "kelmet/tasks/form_tasks.h"
#include "kelmet/tasks/restore_task.h"
#include "kelmet/tasks/table_tasks.h"

#ifndef KELMET_VERSION
#define KELMET_VERSION "0"
#endif

namespace kelmet {

namespace {

constexpr int kUsageError = 2;

struct OptionEntry {
  std::string_view name;
  Task task;
};

constexpr OptionEntry kOptions[] = {
    {"-h", Task::help},        {"--help", Task::help},     {"--version", Task::version},
    {"--text", Task::text},    {"--html", Task::html},     {"--fields", Task::fields},
    {"--fill", Task::fill},    {"--csv", Task::edit},  // --csv and --xlsx only qualify a task
    {"--xlsx", Task::edit},    {"--from-text", Task::fromText},
    {"--restore", Task::restore}, {"--force", Task::edit},  // --force only qualifies --restore
};

CommandLine misuse(std::string error) {
  CommandLine line;
  line.task = Task::misuse;
  line.error = std::move(error);
  return line;
}

// The operands a task takes: a form, several, or two names.
std::string operandError(const CommandLine& line, std::string_view option) {
  const std::size_t n = line.operands.size();
  switch (line.task) {
    case Task::text:
    case Task::html:
      return n == 1 ? "" : std::string(option) + " needs exactly one form";
    case Task::fields:
      return n >= 1 ? "" : std::string(option) + " needs at least one form";
    case Task::fill:
      if (line.csv) return n == 2 ? "" : std::string(option) + " --csv needs a template and a folder";
      return n == 2 ? "" : std::string(option) + " needs a template and an output name";
    case Task::fromText:
      return n == 2 ? "" : std::string(option) + " needs a text file and an output name";
    case Task::restore:
      return n == 2 ? "" : std::string(option) + " needs a dump and a form";
    case Task::edit:
      // The editor works on one form: a second name is a mistake, not a wish to ignore.
      return n <= 1 ? "" : "extra operand '" + line.operands[1] + "' (the editor opens one form)";
    default:
      return "";
  }
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool optionsEnded = false;
  bool help = false;
  bool version = false;
  std::string_view taskOption;
  for (const std::string& argument : arguments) {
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
    if (found == nullptr) return misuse("unknown option '" + argument + "'");
    if (found->name == "--csv") {
      line.csv = true;
    } else if (found->name == "--xlsx") {
      line.xlsx = true;
    } else if (found->name == "--force") {
      line.force = true;
    } else if (found->task == Task::help) {
      help = true;
    } else if (found->task == Task::version) {
      version = true;
    } else if (taskOption.empty() || taskOption == found->name) {
      taskOption = found->name;
      line.task = found->task;
    } else {
      return misuse(std::string(taskOption) + " and " + argument + " cannot be used together");
    }
  }
  // --help and --version win over everything else that is valid.
  if (help || version) {
    line.task = help ? Task::help : Task::version;
    return line;
  }
  if (line.csv && line.xlsx) return misuse("--csv and --xlsx cannot be used together");
  if (line.csv && line.task != Task::fields && line.task != Task::fill)
    return misuse("--csv goes only with --fields or --fill");
  if (line.xlsx && line.task != Task::fields) return misuse("--xlsx goes only with --fields");
  if (line.force && line.task != Task::restore) return misuse("--force goes only with --restore");
  if (const std::string error = operandError(line, taskOption); !error.empty()) return misuse(error);
  return line;
}

std::string usageText() {
  return "Usage: kelmet [--] FILE\n"
         "       kelmet --text FORM | --html FORM\n"
         "       kelmet --fields [--csv | --xlsx] FORM...\n"
         "       kelmet --fill TEMPLATE OUT < VALUES.json\n"
         "       kelmet --from-text TEXT OUT\n"
         "       kelmet --fill --csv TEMPLATE FOLDER < TABLE.csv\n"
         "       kelmet --restore [--force] DUMP FORM\n"
         "       kelmet -h | --help | --version\n";
}

std::string helpText() {
  return usageText() +
         "\n"
         "Edits the form FILE (code page 866 text, attributes in the .kmt file beside it)\n"
         "in a terminal of 80 columns and at least 16 rows, or works on forms without a\n"
         "screen (output to standard output, the fill's values from standard input):\n"
         "\n"
         "  --text FORM      the form's text in UTF-8, with the editor's glyphs\n"
         "  --html FORM      an HTML page that looks like the editor's window\n"
         "  --fields FORM... the fields of the forms as JSON\n"
         "  --csv            with --fields: one CSV table, a row per form\n"
         "  --xlsx           with --fields: the same table as a spreadsheet workbook\n"
         "  --fill TEMPLATE OUT\n"
         "                   write TEMPLATE filled with the labels and values (JSON)\n"
         "                   as the form OUT\n"
         "  --from-text TEXT OUT\n"
         "                   make the new form OUT from UTF-8 text: every character a\n"
         "                   label, each run of two or more _ a field of its width\n"
         "  --fill --csv TEMPLATE FOLDER\n"
         "                   write a filled copy of TEMPLATE into FOLDER for each row\n"
         "                   of the CSV table, named by its file column\n"
         "  --restore DUMP FORM\n"
         "                   put the emergency dump DUMP (KMT1.ABR with KMT2.ABR) back\n"
         "                   as the form FORM, as a save writes it; refused when FORM\n"
         "                   was changed after the dump was written\n"
         "  --force          with --restore: restore it all the same\n"
         "  -h, --help       show this text and exit\n"
         "  --version        show the program's name and version and exit\n"
         "  --               end of the options (a form named -x: kelmet -- -x)\n";
}

std::string versionText() { return "kelmet " KELMET_VERSION "\n"; }

int runCommandLineTask(const CommandLine& line) {
  switch (line.task) {
    case Task::help:
      return writeAll(STDOUT_FILENO, helpText()) ? 0 : 1;
    case Task::version:
      return writeAll(STDOUT_FILENO, versionText()) ? 0 : 1;
    case Task::text:
      return exportText(line.operands[0]);
    case Task::html:
      return exportHtml(line.operands[0]);
    case Task::fields:
      if (line.xlsx) return exportFieldsWorkbook(line.operands);
      return exportFields(line.operands, line.csv);
    case Task::fill:
      if (line.csv) return fillFolderFromInput(line.operands[0], line.operands[1]);
      return fillTemplate(line.operands[0], line.operands[1]);
    case Task::fromText:
      return makeFormFromText(line.operands[0], line.operands[1]);
    case Task::restore:
      return restoreDump(line.operands[0], line.operands[1], line.force);
    case Task::misuse:
    case Task::edit:
      break;
  }
  writeAll(STDERR_FILENO, "kelmet: " + line.error + "\n" + usageText());
  return kUsageError;
}

}  // namespace kelmet
