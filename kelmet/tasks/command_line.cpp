// Reading kelmet's command line: one table row per task, holding its option,
// the operands it takes, its lines of the usage and the help, and what runs it;
// the checks of what goes with what are read from the table. The editor is
// started by main; every other task runs from here and ends with an exit status.
#include "kelmet/tasks/command_line.h"

#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "kelmet/platform/write_all.h"
#include "kelmet/tasks/form_tasks.h"
#include "kelmet/tasks/restore_task.h"
#include "kelmet/tasks/table_tasks.h"

#ifndef KELMET_VERSION
// Stands in when the build defines no version. It has to stay a string literal, since versionText
// joins it to the literals beside it.
#define KELMET_VERSION "0"
#endif

namespace kelmet {

namespace {

constexpr int kUsageError = 2;

// The qualifiers: options that choose a form of a task (--fields --csv), each a
// bit of a row's set and a flag of the command line.
struct Qualifier {
  std::string_view name;
  bool CommandLine::*flag;
};
constexpr Qualifier kQualifiers[] = {{"--csv", &CommandLine::csv},
                                     {"--xlsx", &CommandLine::xlsx},
                                     {"--approximate", &CommandLine::approximate},
                                     {"--force", &CommandLine::force}};
constexpr unsigned kCsv = 1u << 0;
constexpr unsigned kXlsx = 1u << 1;
constexpr unsigned kApproximate = 1u << 2;
constexpr unsigned kForce = 1u << 3;

int showHelp(const CommandLine&);
int showVersion(const CommandLine&);

// One task: a task option with one set of qualifiers.
struct TaskRow {
  Task task;
  std::string_view option;  // the option that asks for it; empty for the editor
  std::string_view alias;   // another spelling of the option, or empty
  unsigned qualifiers;      // the qualifiers this form of the task goes with, all of them
  std::size_t fewest;       // how many operands it takes
  std::size_t most;
  std::string_view wanted;  // what the operands must be, said after the options
  std::string_view usage;   // its usage line; empty where an earlier row's line shows it
  std::string_view help;    // its lines of the help's summary of the options
  int (*run)(const CommandLine&);  // null for the editor, which main starts
};

constexpr std::size_t kAny = static_cast<std::size_t>(-1);

constexpr TaskRow kTasks[] = {
    {Task::edit, "", "", 0, 0, 1, "", "kelmet [--] FILE", "", nullptr},
    {Task::text, "--text", "", 0, 1, 1, "needs exactly one form", "kelmet --text FORM | --html FORM",
     "  --text FORM      the form's text in UTF-8, with the editor's glyphs\n",
     [](const CommandLine& line) { return exportText(line.operands[0]); }},
    {Task::html, "--html", "", 0, 1, 1, "needs exactly one form", "",
     "  --html FORM      an HTML page that looks like the editor's window\n",
     [](const CommandLine& line) { return exportHtml(line.operands[0]); }},
    {Task::fields, "--fields", "", 0, 1, kAny, "needs at least one form", "kelmet --fields [--csv | --xlsx] FORM...",
     "  --fields FORM... the fields of the forms as JSON\n",
     [](const CommandLine& line) { return exportFields(line.operands, false); }},
    {Task::fields, "--fields", "", kCsv, 1, kAny, "needs at least one form", "",
     "  --csv            with --fields: one CSV table, a row per form\n",
     [](const CommandLine& line) { return exportFields(line.operands, true); }},
    {Task::fields, "--fields", "", kXlsx, 1, kAny, "needs at least one form", "",
     "  --xlsx           with --fields: the same table as a spreadsheet workbook\n",
     [](const CommandLine& line) { return exportFieldsWorkbook(line.operands); }},
    {Task::fill, "--fill", "", 0, 2, 2, "needs a template and an output name", "kelmet --fill TEMPLATE OUT < VALUES.json",
     "  --fill TEMPLATE OUT\n"
     "                   write TEMPLATE filled with the labels and values (JSON)\n"
     "                   as the form OUT\n",
     [](const CommandLine& line) { return fillTemplate(line.operands[0], line.operands[1]); }},
    {Task::fromText, "--from-text", "", 0, 2, 2, "needs a text file and an output name",
     "kelmet --from-text [--approximate] TEXT OUT",
     "  --from-text TEXT OUT\n"
     "                   make the new form OUT from UTF-8 text: every character a\n"
     "                   label, each run of two or more _ a field of its width\n",
     [](const CommandLine& line) { return makeFormFromText(line.operands[0], line.operands[1], false); }},
    {Task::fromText, "--from-text", "", kApproximate, 2, 2, "needs a text file and an output name", "",
     "  --approximate    with --from-text: typographic quotes, dashes, ... and\n"
     "                   no-break spaces as their plain counterparts\n",
     [](const CommandLine& line) { return makeFormFromText(line.operands[0], line.operands[1], true); }},
    {Task::fill, "--fill", "", kCsv, 2, 2, "needs a template and a folder",
     "kelmet --fill --csv TEMPLATE FOLDER < TABLE.csv",
     "  --fill --csv TEMPLATE FOLDER\n"
     "                   write a filled copy of TEMPLATE into FOLDER for each row\n"
     "                   of the CSV table, named by its file column\n",
     [](const CommandLine& line) { return fillFolderFromInput(line.operands[0], line.operands[1]); }},
    {Task::fill, "--fill", "", kXlsx, 2, 2, "needs a template and a folder",
     "kelmet --fill --xlsx TEMPLATE FOLDER < TABLE.xlsx",
     "  --fill --xlsx TEMPLATE FOLDER\n"
     "                   the same from the first worksheet of a workbook (.xlsx)\n",
     [](const CommandLine& line) { return fillFolderFromWorkbook(line.operands[0], line.operands[1]); }},
    {Task::restore, "--restore", "", 0, 2, 2, "needs a dump and a form", "kelmet --restore [--force] DUMP FORM",
     "  --restore DUMP FORM\n"
     "                   put the emergency dump DUMP (KMT1.ABR with KMT2.ABR) back\n"
     "                   as the form FORM, as a save writes it; refused when FORM\n"
     "                   was changed after the dump was written\n",
     [](const CommandLine& line) { return restoreDump(line.operands[0], line.operands[1], false); }},
    {Task::restore, "--restore", "", kForce, 2, 2, "needs a dump and a form", "",
     "  --force          with --restore: restore it all the same\n",
     [](const CommandLine& line) { return restoreDump(line.operands[0], line.operands[1], true); }},
    {Task::help, "--help", "-h", 0, 0, kAny, "", "kelmet -h | --help | --version",
     "  -h, --help       show this text and exit\n", showHelp},
    {Task::version, "--version", "", 0, 0, kAny, "", "",
     "  --version        show the program's name and version and exit\n", showVersion},
};

// The help's last line: not a task, the end of the options.
constexpr std::string_view kOptionsEnd = "  --               end of the options (a form named -x: kelmet -- -x)\n";

int showHelp(const CommandLine&) { return writeAll(STDOUT_FILENO, helpText()) ? 0 : 1; }
int showVersion(const CommandLine&) { return writeAll(STDOUT_FILENO, versionText()) ? 0 : 1; }

// Starts from a fresh CommandLine, so operands and flags read before the error are dropped and the
// caller gets only the task and the message.
CommandLine misuse(std::string error) {
  CommandLine line;
  line.task = Task::misuse;
  line.error = std::move(error);
  return line;
}

unsigned qualifiersOf(const CommandLine& line) {
  unsigned set = 0;
  for (std::size_t i = 0; i < std::size(kQualifiers); ++i)
    if (line.*kQualifiers[i].flag) set |= 1u << i;
  return set;
}

const TaskRow* rowOf(Task task, unsigned qualifiers) {
  for (const TaskRow& row : kTasks)
    if (row.task == task && row.qualifiers == qualifiers) return &row;
  return nullptr;
}

const TaskRow* rowNamed(std::string_view option) {
  for (const TaskRow& row : kTasks)
    if (!row.option.empty() && (row.option == option || row.alias == option)) return &row;
  return nullptr;
}

// Why the qualifiers given do not go with the task, or "" when they do: two that
// no task takes together, or one that this task does not take.
std::string qualifierError(Task task, unsigned given) {
  for (std::size_t i = 0; i < std::size(kQualifiers); ++i)
    for (std::size_t j = i + 1; j < std::size(kQualifiers); ++j) {
      const unsigned pair = (1u << i) | (1u << j);
      if ((given & pair) != pair) continue;
      bool together = false;
      for (const TaskRow& row : kTasks) together = together || (row.qualifiers & pair) == pair;
      if (!together)
        return std::string(kQualifiers[i].name) + " and " + std::string(kQualifiers[j].name) +
               " cannot be used together";
    }
  for (std::size_t i = 0; i < std::size(kQualifiers); ++i) {
    const unsigned bit = 1u << i;
    if ((given & bit) == 0) continue;
    bool taken = false;
    std::vector<std::string_view> with;  // the options of the tasks that take it
    for (const TaskRow& row : kTasks) {
      if ((row.qualifiers & bit) == 0) continue;
      taken = taken || row.task == task;
      if (std::find(with.begin(), with.end(), row.option) == with.end()) with.push_back(row.option);
    }
    if (taken) continue;
    std::string error = std::string(kQualifiers[i].name) + " goes only with ";
    for (std::size_t k = 0; k < with.size(); ++k) error += (k == 0 ? "" : " or ") + std::string(with[k]);
    return error;
  }
  return "";
}

// Whether the task has the operands it takes; the error when not.
std::string operandError(const TaskRow& row, const CommandLine& line) {
  const std::size_t n = line.operands.size();
  if (n >= row.fewest && n <= row.most) return "";
  // The editor works on one form: a second name is a mistake, not a wish to ignore.
  if (row.option.empty()) return "extra operand '" + line.operands[row.most] + "' (the editor opens one form)";
  std::string options(row.option);
  for (std::size_t i = 0; i < std::size(kQualifiers); ++i)
    if ((row.qualifiers & (1u << i)) != 0) options += " " + std::string(kQualifiers[i].name);
  return options + " " + std::string(row.wanted);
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
    bool qualifier = false;
    for (const Qualifier& q : kQualifiers)
      if (q.name == argument) {
        line.*q.flag = true;
        qualifier = true;
      }
    if (qualifier) continue;
    const TaskRow* found = rowNamed(argument);
    if (found == nullptr) return misuse("unknown option '" + argument + "'");
    if (found->task == Task::help) {
      help = true;
    } else if (found->task == Task::version) {
      version = true;
    } else if (taskOption.empty() || taskOption == found->option) {
      taskOption = found->option;
      line.task = found->task;
    } else {
      return misuse(std::string(taskOption) + " and " + argument + " cannot be used together");
    }
  }
  // --help and --version win over everything else that is valid.
  if (help || version) {
    line.task = help ? Task::help : Task::version;
    for (const Qualifier& q : kQualifiers) line.*q.flag = false;
    return line;
  }
  const unsigned given = qualifiersOf(line);
  if (const std::string error = qualifierError(line.task, given); !error.empty()) return misuse(error);
  const TaskRow* row = rowOf(line.task, given);
  if (row == nullptr) return misuse("these options cannot be used together");
  if (const std::string error = operandError(*row, line); !error.empty()) return misuse(error);
  return line;
}

std::string usageText() {
  std::string text;
  for (const TaskRow& row : kTasks)
    if (!row.usage.empty()) text += (text.empty() ? "Usage: " : "       ") + std::string(row.usage) + "\n";
  return text;
}

std::string helpText() {
  std::string text = usageText() +
                     "\n"
                     "Edits the form FILE (code page 866 text, attributes in the .kmt file beside it)\n"
                     "in a terminal of 80 columns and at least 16 rows, or works on forms without a\n"
                     "screen (output to standard output, the fill's values from standard input):\n"
                     "\n";
  for (const TaskRow& row : kTasks) text += row.help;
  return text + std::string(kOptionsEnd);
}

std::string versionText() { return "kelmet " KELMET_VERSION "\n"; }

int runCommandLineTask(const CommandLine& line) {
  if (const TaskRow* row = rowOf(line.task, qualifiersOf(line)); row != nullptr && row->run != nullptr)
    return row->run(line);
  writeAll(STDERR_FILENO, "kelmet: " + line.error + "\n" + usageText());
  return kUsageError;
}

}  // namespace kelmet
