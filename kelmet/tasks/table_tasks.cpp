// Running the workbook export and the table fill: loading the forms without a
// screen, the standard streams, and the messages.
#include "kelmet/tasks/table_tasks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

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

// The CSV table of the forms (as --fields --csv writes it), written into an
// anonymous memory file and mapped, so that it is never copied into the heap.
class FormsTable {
 public:
  FormsTable() = default;
  FormsTable(const FormsTable&) = delete;
  FormsTable& operator=(const FormsTable&) = delete;
  ~FormsTable() {
    if (mapped_ != nullptr) ::munmap(mapped_, size_);
    if (fd_ >= 0) ::close(fd_);
  }

  // The status as that export gives it; -1 when the memory file could not be
  // made, written or mapped, kOutOfMemory when memory ran out while the forms
  // were read (both said). Throws std::bad_alloc when the table cannot be mapped.
  int make(const std::vector<std::string>& forms) {
    fd_ = ::memfd_create("kelmet-table", MFD_CLOEXEC);
    if (fd_ < 0) return failed(errno);
    OutputBuffer out(fd_);
    const int status = writeFieldsTable(forms, out);
    if (status == kOutOfMemory) return status;
    if (!out.flush()) return failed(out.error());
    const off_t size = ::lseek(fd_, 0, SEEK_END);
    if (size < 0) return failed(errno);
    size_ = static_cast<std::size_t>(size);
    if (size_ == 0) return status;
    mapped_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
    if (mapped_ == MAP_FAILED) {
      mapped_ = nullptr;
      if (errno == ENOMEM) throw std::bad_alloc();
      return failed(errno);
    }
    return status;
  }

  std::string_view text() const { return {static_cast<const char*>(mapped_), mapped_ != nullptr ? size_ : 0}; }

 private:
  static int failed(int error) {
    sayError(std::string("cannot make the table: ") + std::strerror(error));
    return -1;
  }

  int fd_ = -1;
  void* mapped_ = nullptr;
  std::size_t size_ = 0;
};

// The table's bytes from the standard input; false (said) on a read error or
// past the bound.
bool readTable(std::string& table) {
  if (!readStandardInput(table, kTableLargest)) return false;
  if (table.size() <= kTableLargest) return true;
  sayError(tableTooLarge(kTableLargest));
  return false;
}

int refusedWorkbook(const std::string& why) {
  sayError("workbook: " + why);
  sayError("no form was written");
  return 1;
}

}  // namespace

int exportFieldsWorkbook(const std::vector<std::string>& forms) {
  if (isTerminal(STDOUT_FILENO)) {
    sayError("the workbook is not shown on a terminal: send the standard output to a file "
             "(kelmet --fields --xlsx FORM... > forms.xlsx)");
    return 1;
  }
  FormsTable table;
  std::vector<std::string> faults;
  std::string error;
  int status = 0;
  bool written = false;
  try {
    status = table.make(forms);
    if (status < 0) return 1;  // said
    written = writeTableWorkbook(table.text(), STDOUT_FILENO, faults, error);
  } catch (const std::bad_alloc&) {
    return notEnoughMemory(forms.size() == 1 ? forms.front() : "the workbook of " + std::to_string(forms.size()) + " forms");
  }
  for (const std::string& fault : faults) sayError(fault);
  if (!written) sayError(error);
  return written && faults.empty() ? status : 1;
}

int fillFolderFromWorkbook(const std::string& templateForm, const std::string& folder) {
  if (isTerminal(STDIN_FILENO)) {
    sayError("the workbook is read from the standard input, not from a terminal "
             "(kelmet --fill --xlsx TEMPLATE FOLDER < TABLE.xlsx)");
    return 1;
  }
  try {
    std::string workbook;
    if (!readTable(workbook)) return 1;
    ZipParts parts;
    WorkbookReader reader;
    std::string error;
    if (!parts.load(workbook, error) || !reader.open(parts, error)) return refusedWorkbook(error);
    return fillFolderFromTable(templateForm, folder, reader, "workbook", sayError);
  } catch (const std::bad_alloc&) {
    return notEnoughMemory("the workbook");
  }
}

int fillFolderFromInput(const std::string& templateForm, const std::string& folder) {
  try {
    // The table is read as it comes, a record at a time.
    TableStream table(STDIN_FILENO, kTableLargest);
    CsvReader reader(table);
    return fillFolderFromTable(templateForm, folder, reader, "table", sayError);
  } catch (const std::bad_alloc&) {
    return notEnoughMemory("the table");
  }
}

}  // namespace kelmet
