// The table fill in one pass over the table: the header and then every row are
// checked (its names in the folder, read once, and its values against the
// template, read once), and while no fault was found each row's form goes to
// the folder's temporaries at once; at the end of a sound table every form is
// put in place together (new_pairs.h), and after any fault none is.
#include "kelmet/tasks/table_fill.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kelmet/document/session_state.h"
#include "kelmet/files/folder_files.h"
#include "kelmet/files/form_files.h"
#include "kelmet/files/new_pairs.h"
#include "kelmet/files/open_form.h"
#include "kelmet/files/save_journal.h"
#include "kelmet/files/save_recovery.h"
#include "kelmet/files/trusted_links.h"
#include "kelmet/tasks/form_fill.h"
#include "kelmet/tasks/form_reader.h"
#include "kelmet/tasks/table_rows.h"
#include "kelmet/tasks/template_copies.h"

namespace kelmet {

namespace {

constexpr std::size_t kFaultsShown = 20;

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string rowName(std::size_t row) { return "table row " + std::to_string(row); }

// Why a name from the table cannot be a form in the folder (its attribute file
// named `attributes`); empty when it can.
std::string nameFault(const std::string& name, const std::string& attributes) {
  if (name.empty()) return "the file name is empty";
  if (name.find('\0') != std::string::npos) return "the file name holds a NUL byte";
  if (name.front() == '/') return "the file name " + quoted(name) + " is absolute";
  if (name.find('/') != std::string::npos) return "the file name " + quoted(name) + " has a folder part";
  if (name == "." || name == "..") return "the file name " + quoted(name) + " names a folder";
  if (attributes == name)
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

// The faults found; the first 20 are kept, to be said once the whole table is
// read (a table that turns out not to be text is said to be that, and nothing
// else).
struct Faults {
  std::vector<std::string> lines;
  std::size_t count = 0;

  void add(std::string line) {
    if (count++ < kFaultsShown) lines.push_back(std::move(line));
  }
  bool any() const { return count > 0; }
  int say(const SayLine& say) const {
    for (const std::string& line : lines) say(line);
    if (count > kFaultsShown) say("and " + std::to_string(count - kFaultsShown) + " more faults");
    say("no form was written");
    return 1;
  }
};

// The names of the folder, read once, and the files the rows take in it (and
// the template's), each by the path it resolves to: two names that reach one
// file, or a file that exists, are found without a look at the folder per row.
class FolderNames {
 public:
  FolderNames(FolderFd folder, const std::string& name, const std::string& templateForm,
              const std::string& templateAttributes)
      : folder_(folder), name_(name), resolved_(resolvedPath(name) + "/") {
    std::vector<std::string> names = namesIn(folder);
    listed_ = !names.empty();  // a folder that can be read holds "." at least
    for (std::string& n : names) present_.insert(std::move(n));
    taken_.emplace(key(resolvedPath(templateForm)), 0);
    taken_.emplace(key(resolvedPath(templateAttributes)), 0);
  }

  // Takes the file `name` of the folder for row `row`; the fault when it cannot be.
  std::string take(const std::string& name, std::size_t row) {
    int error = 0;
    const bool exists = existing(name, error);
    // A name that is not there resolves to itself in the folder.
    std::string& inside = key_;
    if (exists) {
      inside = key(resolvedPath(inFolder(name_, name)));
    } else {
      inside.assign(1, kInside);
      inside += name;
    }
    const auto [at, added] = taken_.emplace(inside, row);
    if (!added)
      return inFolder(name_, name) +
             (at->second == 0 ? " is a file of the template" : " is also a file of " + rowName(at->second));
    if (exists) return inFolder(name_, name) + " exists already";
    if (error != 0) return inFolder(name_, name) + ": " + std::strerror(error);
    return "";
  }

 private:
  bool existing(const std::string& name, int& error) const {
    if (listed_) return present_.count(name) != 0;
    struct stat st {};
    if (::fstatat(folder_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
    if (errno != ENOENT) error = errno;
    return false;
  }
  // A path as a key: inside the folder by its name there (the folder's path is
  // not kept for each).
  static constexpr char kInside = '\x01';
  std::string key(const std::string& path) const {
    if (path.compare(0, resolved_.size(), resolved_) == 0) return kInside + path.substr(resolved_.size());
    return path;
  }

  FolderFd folder_;
  std::string name_;
  std::string resolved_;  // the folder's resolved path and a slash
  bool listed_ = false;
  std::unordered_set<std::string> present_;
  std::unordered_map<std::string, std::size_t> taken_;  // by key, the row (0: the template)
  std::string key_;  // the key being looked up, kept for its room
};

// The header row: "file", then labels of the template, each at most once.
void checkHeader(const std::vector<std::string>& header, const TemplateCopies& copies, const LabelTable& labels,
                 Faults& faults) {
  if (header.empty() || header[0] != "file")
    faults.add(rowName(1) + ": the first column must be \"file\", the forms' file names");
  for (std::size_t i = 1; i < header.size(); ++i) {
    const std::string where = rowName(1) + ", column " + std::to_string(i + 1) + " " + quoted(header[i]) + ": ";
    if (labels.repeated(i - 1))
      faults.add(where + "the label is named twice");
    else if (copies.place(i - 1) == nullptr)
      faults.add(where + "the template has no field with this label");
  }
}

// Why a pair could not be written.
std::string writeFailure(const std::string& file, int error) {
  return file + ": cannot be written: " + std::strerror(error != 0 ? error : EIO);
}

// A table that could not be read on: the reason said, and that no form was
// written where it says nothing of that itself.
int sayUnreadable(const TableRows& table, const SayLine& say) {
  say(table.error());
  if (table.sayNoForm()) say("no form was written");
  return 1;
}

// The fill once the folder is held and the template open.
int fillHeld(FormReader& form, const std::string& templateForm, FolderFd folder, const std::string& folderPath,
             const std::string& folderName, TableRows& table, const std::string& source, const SayLine& say,
             const TableFillOptions& options) {
  Faults faults;
  std::vector<std::string> header;
  if (!table.next(header)) {
    if (table.unreadable()) return sayUnreadable(table, say);
    faults.add(source + ": " + (table.error().empty() ? std::string("there is no header row") : table.error()));
    return faults.say(say);
  }
  std::vector<std::string_view> labels;
  for (std::size_t i = 1; i < header.size(); ++i) labels.push_back(header[i]);
  LabelTable labelTable;
  labelTable.build(labels);
  TemplateCopies copies;
  if (!copies.read(form, labelTable)) {
    faults.add(copies.error());
    return faults.say(say);
  }
  checkHeader(header, copies, labelTable, faults);

  FolderNames names(folder, folderName, templateForm, form.attributeName());
  NewPairs pairs(folder, folderPath);
  pairs.onStep(options.onStep);
  std::vector<std::size_t> rowsWritten;  // the table row of each pair
  std::vector<GivenValue> given;
  std::vector<FieldChange> changes;
  std::string writeFailed;  // the write that failed: the table is not read on
  std::vector<std::string> row;
  while (writeFailed.empty() && table.next(row)) {
    const std::size_t number = table.record();
    const std::string& name = row[0];
    if (row.size() != header.size()) {
      faults.add(rowName(number) + ": " + std::to_string(row.size()) + " cells, the header row has " +
                 std::to_string(header.size()));
      continue;
    }
    const std::string where = rowName(number) + ", column 1: ";
    const std::string attributes = attributeFileNameFor(name);
    if (const std::string fault = nameFault(name, attributes); !fault.empty()) {
      faults.add(where + fault);
      continue;
    }
    bool clear = true;
    for (const std::string& file : {name, attributes})
      if (const std::string fault = names.take(file, number); !fault.empty()) {
        faults.add(where + fault);
        clear = false;
      }
    if (!clear) continue;
    // The row's values: its non-empty cells (an empty cell keeps the template's text).
    given.clear();
    for (std::size_t i = 1; i < row.size(); ++i)
      if (!row[i].empty()) given.push_back({header[i], row[i], copies.place(i - 1), 0, labelTable.repeated(i - 1)});
    std::string error;
    if (!checkValues(given, copies.bytes(), kCounterLimit, error, &changes)) {
      faults.add(rowName(number) + " (" + name + "): " + error);
      continue;
    }
    if (faults.any()) continue;  // nothing will be written: only the checks go on
    TemplateCopy copy(copies, changes);
    if (!pairs.add(name, attributes, copy)) {
      if (copy.outOfMemory()) throw std::bad_alloc();
      writeFailed =
          !copies.error().empty() ? copies.error() : writeFailure(inFolder(folderName, pairs.failedName()), errno);
      break;
    }
    rowsWritten.push_back(number);
  }
  if (!writeFailed.empty()) {
    say(writeFailed);
    say("no form was written");
    return 1;
  }
  if (table.unreadable()) return sayUnreadable(table, say);
  if (!table.error().empty()) faults.add(source + ": " + table.error());
  if (faults.any()) return faults.say(say);
  std::size_t placed = 0;
  if (!pairs.commit(placed)) {
    say(writeFailure(inFolder(folderName, pairs.failedName()), errno));
    say(placed == 0 ? std::string("no form was written")
                    : std::to_string(placed) + " forms were written, those of the rows before " +
                          rowName(rowsWritten[placed]));
    return 1;
  }
  return 0;
}

}  // namespace

int fillFolderFromTable(const std::string& templateForm, const std::string& folder, TableRows& table,
                        const std::string& source, const SayLine& say, const TableFillOptions& options) {
  FormReader form;
  if (!form.open(templateForm, kCounterLimit)) {
    say(form.error());
    return 1;
  }
  // The folder is held from here on; a link on the way that another user
  // planted is refused with the links rule's reason, as every save would refuse it.
  HeldFolder held;
  std::string walked;
  if (const LinkWalk walk = openTrustedFolder(folder, held, walked); walk != LinkWalk::reached) {
    say(folder + ": " + linkWalkReason(walk));
    return 1;
  }
  if (!held.valid()) {
    say(folder + ": " + std::strerror(errno));
    return 1;
  }
  if (::faccessat(held.fd().get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
    say(folder + ": " + std::strerror(errno));
    return 1;
  }
  try {
    const std::string folderPath = absolutePath(walked);
    // What a run that a crash interrupted began here is finished first.
    for (const std::string& line : finishInterruptedRuns(held, folder)) say(line);
    return fillHeld(form, templateForm, held.fd(), folderPath, folder, table, source, say, options);
  } catch (const std::bad_alloc&) {
    say("not enough memory for " + templateForm);
    return 1;
  }
}

}  // namespace kelmet
