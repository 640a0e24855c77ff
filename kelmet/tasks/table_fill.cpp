// The table fill in two passes over the table: the first checks the header, every
// name and every row's values against a fresh copy of the template, and only when
// all is well the second writes the forms.
#include "kelmet/tasks/table_fill.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <set>
#include <vector>

#include "kelmet/document/editor_state.h"
#include "kelmet/tasks/form_fields.h"
#include "kelmet/files/form_files.h"
#include "kelmet/tasks/form_fill.h"
#include "kelmet/files/open_form.h"
#include "kelmet/platform/batch_console.h"
#include "kelmet/files/trusted_links.h"
#include "kelmet/tasks/table_rows.h"
#include "kelmet/tasks/task_io.h"

namespace kelmet {

namespace {

constexpr std::size_t kFaultsShown = 20;

// The template, opened once: every copy is read from the same open files, so each
// row is filled into the very form the checks saw.
class TemplateSource {
 public:
  bool open(const std::string& name, std::string& refusal) {
    name_ = name;
    attributes_ = findAttributeFile(name);
    files_ = openForm(name, attributes_);
    if (files_ && files_.isNew) files_.refusal = name + ": " + std::strerror(ENOENT);
    refusal = files_.refusal;
    return refusal.empty();
  }

  // A fresh copy of the template in state (which has not held a form yet).
  bool load(EditorState& state, BatchConsole& console, std::string& refusal) const {
    useBatchConsole(state, console);
    state.session.textFileName = name_;
    state.session.attributeFileName = attributes_;
    FormOpening copy;
    copy.textStat = files_.textStat;
    copy.attributeStat = files_.attributeStat;
    if (!reopen(files_.text, copy.text) || !reopen(files_.attributes, copy.attributes)) {
      refusal = name_ + ": " + std::strerror(errno);
      return false;
    }
    createStore(state);
    if (loadForm(state, copy)) return true;
    refusal = copy.refusal;
    return false;
  }

  const std::string& name() const { return name_; }
  const std::string& attributeName() const { return attributes_; }

 private:
  static bool reopen(int fd, int& copy) {
    if (fd < 0) return true;
    copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    return copy >= 0 && ::lseek(copy, 0, SEEK_SET) == 0;
  }

  std::string name_;
  std::string attributes_;
  FormOpening files_;
};

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string rowName(std::size_t row) { return "table row " + std::to_string(row); }

// Why a name from the table cannot be a form in the folder; empty when it can.
std::string nameFault(const std::string& name) {
  if (name.empty()) return "the file name is empty";
  if (name.find('\0') != std::string::npos) return "the file name holds a NUL byte";
  if (name.front() == '/') return "the file name " + quoted(name) + " is absolute";
  if (name.find('/') != std::string::npos) return "the file name " + quoted(name) + " has a folder part";
  if (name == "." || name == "..") return "the file name " + quoted(name) + " names a folder";
  if (attributeFileNameFor(name) == name)
    return "the file name " + quoted(name) + " is also the name of its attribute file";
  return "";
}

std::string inFolder(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The path a name resolves to, for telling whether two names reach one file.
std::string resolvedPath(const std::string& name) {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::weakly_canonical(name, error);
  return error ? name : path.string();
}

// The faults of the first pass, and how many were left unsaid.
struct Faults {
  const SayLine& say;
  std::size_t count = 0;

  void add(const std::string& line) {
    if (count++ < kFaultsShown) say(line);
  }
  bool any() const { return count > 0; }
  void close() const {
    if (count > kFaultsShown) say("and " + std::to_string(count - kFaultsShown) + " more faults");
    if (count > 0) say("no form was written");
  }
};

// A row's values: the labels of its non-empty cells (an empty cell keeps the
// template's text).
FieldValues rowValues(const std::vector<std::string>& header, const std::vector<std::string>& row) {
  FieldValues values;
  for (std::size_t i = 1; i < header.size() && i < row.size(); ++i)
    if (!row[i].empty()) values.emplace_back(header[i], row[i]);
  return values;
}

// The header row: "file", then labels of the template, each at most once.
void checkHeader(const std::vector<std::string>& header, const std::vector<FormField>& fields, Faults& faults) {
  std::set<std::string> labels;
  for (const FormField& field : fields) labels.insert(field.label);
  if (header.empty() || header[0] != "file")
    faults.add(rowName(1) + ": the first column must be \"file\", the forms' file names");
  std::set<std::string> seen;
  for (std::size_t i = 1; i < header.size(); ++i) {
    const std::string where = rowName(1) + ", column " + std::to_string(i + 1) + " " + quoted(header[i]) + ": ";
    if (!seen.insert(header[i]).second)
      faults.add(where + "the label is named twice");
    else if (labels.count(header[i]) == 0)
      faults.add(where + "the template has no field with this label");
  }
}

// The files a row's form would be, in the folder.
struct RowFiles {
  std::string text;
  std::string attributes;
};

// The first pass: every fault of the table, the names and the values; true when
// there is none.
bool checkTable(const TemplateSource& source, const std::string& folder, TableRows& reader, const std::string& table,
                Faults& faults) {
  BatchConsole console;
  EditorState blank;
  std::string refusal;
  if (!source.load(blank, console, refusal)) {
    faults.add(refusal);
    faults.close();
    return false;
  }
  const std::vector<FormField> fields = formFields(blank);

  std::vector<std::string> header;
  if (!reader.next(header)) {
    faults.add(table + ": " + (reader.error().empty() ? std::string("there is no header row") : reader.error()));
    faults.close();
    return false;
  }
  checkHeader(header, fields, faults);

  // The files of the template and of the rows so far, each with the row that takes it.
  std::map<std::string, std::size_t> taken;
  taken.emplace(resolvedPath(source.name()), 0);
  taken.emplace(resolvedPath(source.attributeName()), 0);
  std::vector<std::string> row;
  while (reader.next(row)) {
    const std::size_t number = reader.record();
    const std::string& name = row[0];
    if (row.size() != header.size()) {
      faults.add(rowName(number) + ": " + std::to_string(row.size()) + " cells, the header row has " +
                 std::to_string(header.size()));
      continue;
    }
    const std::string where = rowName(number) + ", column 1: ";
    if (const std::string fault = nameFault(name); !fault.empty()) {
      faults.add(where + fault);
      continue;
    }
    const RowFiles files{inFolder(folder, name), inFolder(folder, attributeFileNameFor(name))};
    bool clear = true;
    for (const std::string& file : {files.text, files.attributes}) {
      const auto [at, added] = taken.emplace(resolvedPath(file), number);
      struct stat st {};
      if (!added) {
        faults.add(where + file + (at->second == 0 ? " is a file of the template"
                                                   : " is also a file of " + rowName(at->second)));
        clear = false;
      } else if (::lstat(file.c_str(), &st) == 0) {
        faults.add(where + file + " exists already");
        clear = false;
      } else if (errno != ENOENT) {
        faults.add(where + file + ": " + std::strerror(errno));
        clear = false;
      }
    }
    if (!clear) continue;
    BatchConsole rowConsole;
    EditorState form;
    if (!source.load(form, rowConsole, refusal)) {
      faults.add(refusal);
      faults.close();
      return false;
    }
    std::string error;
    if (!fillForm(form, rowValues(header, row), error)) faults.add(rowName(number) + " (" + name + "): " + error);
  }
  if (!reader.error().empty()) faults.add(table + ": " + reader.error());
  faults.close();
  return !faults.any();
}

}  // namespace

int fillFolderFromTable(const std::string& templateForm, const std::string& folder, TableRows& table,
                        const std::string& source, const SayLine& say) {
  TemplateSource templateSource;
  std::string refusal;
  if (!templateSource.open(templateForm, refusal)) {
    say(refusal);
    return 1;
  }
  // A folder reached through a link that another user planted is refused with
  // the links rule's reason, as every save would refuse it.
  std::string resolved;
  if (const LinkWalk walk = followTrustedLinks(folder, resolved); walk != LinkWalk::reached) {
    say(folder + ": " + linkWalkReason(walk));
    return 1;
  }
  struct stat folderStat {};
  if (::stat(folder.c_str(), &folderStat) != 0) {
    say(folder + ": " + std::strerror(errno));
    return 1;
  }
  if (!S_ISDIR(folderStat.st_mode)) {
    say(folder + ": " + std::strerror(ENOTDIR));
    return 1;
  }
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    say(folder + ": " + std::strerror(errno));
    return 1;
  }
  Faults faults{say};
  try {
    if (!checkTable(templateSource, folder, table, source, faults)) return 1;
  } catch (const std::bad_alloc&) {
    say("not enough memory for " + templateForm);
    return 1;
  }

  // The second pass: the same rows, now known to be sound, each written as a new form.
  std::vector<std::string> header;
  std::vector<std::string> row;
  std::size_t written = 0;
  // The row that could not be written and why; the rows before it stay written.
  auto stopped = [&](const std::string& why, std::size_t rowNumber) {
    say(why);
    say(written == 0 ? std::string("no form was written")
                     : std::to_string(written) + " forms were written, those of the rows before " + rowName(rowNumber));
    return 1;
  };
  try {
    if (!table.rewind() || !table.next(header)) return stopped(source + ": " + table.error(), 1);
  } catch (const std::bad_alloc&) {
    return stopped("not enough memory for " + templateForm, 1);
  }
  for (;;) {
    std::string name = templateForm;  // the form being made, for a message
    try {
      if (!table.next(row)) break;
      name = inFolder(folder, row[0]);
      BatchConsole console;
      EditorState form;
      std::string error;
      if (!templateSource.load(form, console, error) || !fillForm(form, rowValues(header, row), error))
        return stopped(error, table.record());
      form.session.textFileName = name;
      form.session.attributeFileName = inFolder(folder, attributeFileNameFor(row[0]));
      // Both files are new (known to be absent): the save creates them and never
      // replaces a file that appeared since the check.
      form.session.textStamp = FileStamp{.known = true, .file = {}};
      form.session.attributeStamp = FileStamp{.known = true, .file = {}};
      form.document.modified = true;
      if (!saveForm(form, form.session.textFileName, form.session.attributeFileName))
        return stopped(saveFailure(form, form.session.textFileName, form.session.textFileName, form.session.attributeFileName), table.record());
    } catch (const std::bad_alloc&) {
      return stopped("not enough memory for " + name, table.record());
    }
    ++written;
  }
  // A table read from a file can fail the second time (a read error).
  if (!table.error().empty()) return stopped(source + ": " + table.error(), table.record() + 1);
  return 0;
}

}  // namespace kelmet
