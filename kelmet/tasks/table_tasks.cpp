// Running the workbook export and the table fill: loading the forms without a
// screen, the standard streams, and the messages.
#include "kelmet/tasks/table_tasks.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kelmet/document/editor_state.h"
#include "kelmet/files/fields_output.h"
#include "kelmet/files/form_files.h"
#include "kelmet/files/open_form.h"
#include "kelmet/platform/batch_console.h"
#include "kelmet/platform/terminal_queries.h"
#include "kelmet/platform/write_all.h"
#include "kelmet/tasks/fields_workbook.h"
#include "kelmet/tasks/table_fill.h"

namespace kelmet {

namespace {

void say(const std::string& message) { writeAll(STDERR_FILENO, refusalLine(message)); }

// Loads the form named `name` as start-up does; false (with the reason said) when
// it cannot be opened or read, or does not exist.
bool loadFields(const std::string& name, FormFields& form) {
  BatchConsole console;
  EditorState state;
  state.console = &console;
  state.textFileName = name;
  state.attributeFileName = attributeFileNameFor(name);
  FormOpening opening = openForm(name, state.attributeFileName, state.counterLimit);
  if (opening && opening.isNew) opening.refusal = name + ": " + std::strerror(ENOENT);
  if (opening) {
    createStore(state);
    if (loadForm(state, opening)) {
      form = FormFields{name, formFields(state)};
      return true;
    }
  }
  say(opening.refusal);
  return false;
}

// The standard input, up to one byte more than `largest`; false (said) on a read error.
bool readInput(std::string& text, std::size_t largest) {
  char block[1 << 16];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      say(std::string("standard input: ") + std::strerror(errno));
      return false;
    }
    if (n == 0) return true;
    text.append(block, static_cast<std::size_t>(n));
    if (text.size() > largest) return true;
  }
}

}  // namespace

int exportFieldsWorkbook(const std::vector<std::string>& forms) {
  if (isTerminal(STDOUT_FILENO)) {
    say("the workbook is not shown on a terminal: send the standard output to a file "
        "(kelmet --fields --xlsx FORM... > forms.xlsx)");
    return 1;
  }
  int status = 0;
  std::vector<FormFields> table;
  for (const std::string& name : forms) {
    FormFields form;
    if (loadFields(name, form))
      table.push_back(std::move(form));
    else
      status = 1;
  }
  std::vector<std::string> faults;
  std::string error;
  const bool written = writeTableWorkbook(fieldsCsv(table), STDOUT_FILENO, faults, error);
  for (const std::string& fault : faults) say(fault);
  if (!written) say(error);
  return written && faults.empty() ? status : 1;
}

int fillFolderFromInput(const std::string& templateForm, const std::string& folder) {
  std::string table;
  if (!readInput(table, kTableLargest)) return 1;
  if (table.size() > kTableLargest) {
    say("standard input: the table is larger than " + std::to_string(kTableLargest >> 20) + " MiB");
    return 1;
  }
  return fillFolderFromTable(templateForm, folder, table, say);
}

}  // namespace kelmet
