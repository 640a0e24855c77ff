// Running the workbook export and the table fill: loading the forms without a
// screen, the standard streams, and the messages.
#include "kelmet/tasks/table_tasks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kelmet/platform/terminal_queries.h"
#include "kelmet/tasks/fields_workbook.h"
#include "kelmet/tasks/form_tasks.h"
#include "kelmet/tasks/output_buffer.h"
#include "kelmet/tasks/csv_reader.h"
#include "kelmet/tasks/table_fill.h"
#include "kelmet/tasks/table_text.h"
#include "kelmet/tasks/task_io.h"
#include "kelmet/tasks/workbook_parts.h"
#include "kelmet/tasks/workbook_reader.h"

namespace kelmet {

namespace {

// The CSV table of the forms (as --fields --csv writes it), gathered through an
// anonymous memory file; the status as that export gives it, -1 when the memory
// file could not be made or read (said).
int tableOfForms(const std::vector<std::string>& forms, std::string& table) {
  const int fd = ::memfd_create("kelmet-table", MFD_CLOEXEC);
  if (fd < 0) {
    sayError(std::string("cannot make the table: ") + std::strerror(errno));
    return -1;
  }
  OutputBuffer out(fd);
  int status = writeFieldsTable(forms, out);
  bool ok = out.flush() && ::lseek(fd, 0, SEEK_SET) == 0;
  char block[1 << 16];
  while (ok) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    table.append(block, static_cast<std::size_t>(n));
  }
  if (!ok) {
    sayError(std::string("cannot make the table: ") + std::strerror(out.error() != 0 ? out.error() : errno));
    status = -1;
  }
  ::close(fd);
  return status;
}

}  // namespace

int exportFieldsWorkbook(const std::vector<std::string>& forms) {
  if (isTerminal(STDOUT_FILENO)) {
    sayError("the workbook is not shown on a terminal: send the standard output to a file "
             "(kelmet --fields --xlsx FORM... > forms.xlsx)");
    return 1;
  }
  std::string table;
  const int status = tableOfForms(forms, table);
  if (status < 0) return 1;
  std::vector<std::string> faults;
  std::string error;
  const bool written = writeTableWorkbook(table, STDOUT_FILENO, faults, error);
  for (const std::string& fault : faults) sayError(fault);
  if (!written) sayError(error);
  return written && faults.empty() ? status : 1;
}

namespace {

// The table's bytes from the standard input; false (said) on a read error or
// past the bound.
bool readTable(std::string& table) {
  if (!readStandardInput(table, kTableLargest)) return false;
  if (table.size() <= kTableLargest) return true;
  sayError("standard input: the table is larger than " + std::to_string(kTableLargest >> 20) + " MiB");
  return false;
}

int refusedWorkbook(const std::string& why) {
  sayError("workbook: " + why);
  sayError("no form was written");
  return 1;
}

}  // namespace

int fillFolderFromWorkbook(const std::string& templateForm, const std::string& folder) {
  if (isTerminal(STDIN_FILENO)) {
    sayError("the workbook is read from the standard input, not from a terminal "
             "(kelmet --fill --xlsx TEMPLATE FOLDER < TABLE.xlsx)");
    return 1;
  }
  std::string workbook;
  if (!readTable(workbook)) return 1;
  ZipParts parts;
  WorkbookReader reader;
  std::string error;
  if (!parts.load(workbook, error) || !reader.open(parts, error)) return refusedWorkbook(error);
  return fillFolderFromTable(templateForm, folder, reader, "workbook", sayError);
}

int fillFolderFromInput(const std::string& templateForm, const std::string& folder) {
  std::string table;
  if (!readTable(table)) return 1;
  std::string error;
  if (!tableText(table, error)) {
    sayError("table: " + error);
    sayError("no form was written");
    return 1;
  }
  CsvReader reader(table);
  return fillFolderFromTable(templateForm, folder, reader, "table", sayError);
}

}  // namespace kelmet
