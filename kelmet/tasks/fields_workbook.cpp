// Making the workbook in two passes over the table (the column widths, then the
// rows in order, which lets libxlsxwriter write each row as it comes instead of
// keeping the sheet), in a temporary file that is then copied out.
#include "kelmet/tasks/fields_workbook.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "kelmet/platform/write_all.h"
#include "kelmet/tasks/csv_reader.h"

namespace kelmet {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::size_t characterCount(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

long runCode(std::string_view text, std::size_t at) {
  if (at + 7 > text.size() || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_') return -1;
  long code = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const int digit = hexDigit(text[i]);
    if (digit < 0) return -1;
    code = code * 16 + digit;
  }
  return code;
}

namespace {

// A workbook's strings mark a character they cannot hold as _xHHHH_ (its code in
// hexadecimal; libxlsxwriter writes control characters so), and a spreadsheet
// reads every such run back as that character. Text that holds such a run itself
// has its underscore written as _x005F_, so that it reads back as written.
std::string escapedRuns(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (runCode(text, i) >= 0)
      out += "_x005F_";
    else
      out += text[i];
  }
  return out;
}

std::string temporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

// The private temporary file: created by mkstemp (mode 0600), removed with this.
class TemporaryFile {
 public:
  bool create(const std::string& folder) {
    std::string pattern = folder + "/kelmet-workbook-XXXXXX";
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) return false;
    name_ = pattern;
    return true;
  }
  ~TemporaryFile() {
    if (!name_.empty()) ::unlink(name_.c_str());
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }
  const std::string& name() const { return name_; }

 private:
  int fd_ = -1;
  std::string name_;
};

// libxlsxwriter says its own faults on the standard error stream, in its words
// and with its source's lines: while it works the stream goes nowhere, and the
// task says the fault once, in its own.
class QuietStandardError {
 public:
  QuietStandardError() : saved_(::dup(STDERR_FILENO)) {
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && nowhere >= 0) ::dup2(nowhere, STDERR_FILENO);
    if (nowhere >= 0) ::close(nowhere);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;
  ~QuietStandardError() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

// Copies the file behind fd (from its start) to out.
bool copyOut(int fd, int out) {
  char block[1 << 16];
  off_t at = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, block, sizeof block, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!writeAll(out, std::string_view(block, static_cast<std::size_t>(n)))) return false;
    at += n;
  }
}

// The widths of the columns and the number of rows; false at a fault of the table.
bool measure(std::string_view csv, std::vector<std::size_t>& widths, std::size_t& rows, std::string& error) {
  CsvReader reader(csv);
  std::vector<std::string> fields;
  rows = 0;
  while (reader.next(fields)) {
    ++rows;
    if (fields.size() > widths.size()) widths.resize(fields.size(), 0);
    for (std::size_t i = 0; i < fields.size(); ++i) widths[i] = std::max(widths[i], characterCount(fields[i]));
  }
  error = reader.error();
  return error.empty();
}

bool failed(std::string& error, const std::string& why) {
  error = why;
  return false;
}

}  // namespace

bool writeTableWorkbook(std::string_view csv, int out, std::vector<std::string>& faults, std::string& error) {
  std::vector<std::size_t> widths;
  std::size_t rows = 0;
  if (!measure(csv, widths, rows, error)) return false;
  if (rows > LXW_ROW_MAX || widths.size() > LXW_COL_MAX)
    return failed(error, "the table has more rows or columns than a workbook holds (" + std::to_string(LXW_ROW_MAX) +
                             " rows, " + std::to_string(LXW_COL_MAX) + " columns)");

  const std::string folder = temporaryFolder();
  TemporaryFile file;
  if (!file.create(folder)) return failed(error, folder + ": " + std::strerror(errno));
  std::string scratch = folder;  // libxlsxwriter's own temporary files go there too
  std::optional<QuietStandardError> quiet(std::in_place);
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = scratch.data();
  lxw_workbook* workbook = workbook_new_opt(file.name().c_str(), &options);
  if (workbook == nullptr) return failed(error, "the workbook cannot be made");
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "forms");
  lxw_format* text = workbook_add_format(workbook);
  format_set_num_format(text, "@");
  lxw_format* header = workbook_add_format(workbook);
  format_set_num_format(header, "@");
  format_set_bold(header);
  if (sheet == nullptr || text == nullptr || header == nullptr) {
    workbook_close(workbook);
    return failed(error, "the workbook cannot be made");
  }
  for (std::size_t i = 0; i < widths.size(); ++i) {
    const auto column = static_cast<lxw_col_t>(i);
    worksheet_set_column(sheet, column, column, static_cast<double>(std::min(widths[i] + 1, kColumnWidest)), text);
  }
  worksheet_freeze_panes(sheet, 1, 0);

  CsvReader reader(csv);
  std::vector<std::string> fields;
  std::vector<std::string> names;  // the header row
  lxw_error status = LXW_NO_ERROR;
  while (status == LXW_NO_ERROR && reader.next(fields)) {
    const auto row = static_cast<lxw_row_t>(reader.record() - 1);
    if (row == 0) names = fields;
    for (std::size_t i = 0; i < fields.size() && status == LXW_NO_ERROR; ++i) {
      if (fields[i].empty()) continue;
      const std::string value = escapedRuns(fields[i]);
      if (characterCount(value) > kCellLongest) {
        faults.push_back("row " + std::to_string(row + 1) + " (" + fields[0] + "), column " + std::to_string(i + 1) +
                         (i < names.size() ? " \"" + names[i] + "\"" : std::string()) + ": the value is " +
                         std::to_string(characterCount(value)) + " characters long, a workbook's cell holds at most " +
                         std::to_string(kCellLongest) + "; it is left out");
        continue;
      }
      status = worksheet_write_string(sheet, row, static_cast<lxw_col_t>(i), value.c_str(),
                                      row == 0 ? header : text);
    }
  }
  errno = 0;
  const lxw_error closed = workbook_close(workbook);
  const int closeError = errno;  // the system's reason, when a write failed
  quiet.reset();
  if (status == LXW_ERROR_MEMORY_MALLOC_FAILED || closed == LXW_ERROR_MEMORY_MALLOC_FAILED) throw std::bad_alloc();
  if (status != LXW_NO_ERROR) return failed(error, std::string("the workbook cannot be made: ") + lxw_strerror(status));
  if (closed != LXW_NO_ERROR)
    return failed(error, closeError != 0 ? "the workbook cannot be made in " + folder + ": " + std::strerror(closeError)
                                         : std::string("the workbook cannot be made: ") + lxw_strerror(closed));

  // The workbook went to the file by its name: it must still be the file made above.
  struct stat byName {};
  struct stat byDescriptor {};
  if (::stat(file.name().c_str(), &byName) != 0 || ::fstat(file.fd(), &byDescriptor) != 0 ||
      byName.st_dev != byDescriptor.st_dev || byName.st_ino != byDescriptor.st_ino)
    return failed(error, file.name() + ": the temporary file was replaced");
  if (!copyOut(file.fd(), out)) return failed(error, std::string("standard output: ") + std::strerror(errno));
  return true;
}

}  // namespace kelmet
