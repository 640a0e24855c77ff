// Writing and reading the records of emergency dumps (see dump_record.h).
#include "kelmet/files/dump_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <new>
#include <string_view>
#include <vector>

#include "kelmet/document/editor_state.h"
#include "kelmet/files/fixed_text.h"
#include "kelmet/files/folder_files.h"
#include "kelmet/files/path_names.h"
#include "kelmet/files/safe_write.h"
#include "kelmet/files/save_journal.h"
#include "kelmet/files/save_owner.h"
#include "kelmet/files/trusted_links.h"
#include "kelmet/platform/write_all.h"

namespace kelmet {

namespace {

// Written as the first field, and a record whose first field differs is refused by decode.
constexpr char kMagic[] = "KELMETD1";
constexpr char kEnd[] = "end";
constexpr char kRecordPrefix[] = "dump-";
constexpr char kRecordSuffix[] = ".record";
constexpr std::size_t kMostRecordBytes = 1 << 14;
// The fields in order: magic, form, folder, name, device, inode, the dump's modification time in
// seconds and nanoseconds, the time of recording, end. recordDump closes each with a zero byte,
// and decode counts on the same order and number.
constexpr std::size_t kFields = 10;

using RecordText = FixedText<3 * 4096 + 256>;

// A time as one comparable pair.
struct Moment {
  // Seconds must stay declared before nanoseconds, because the defaulted comparison goes through
  // the members in this order.
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  friend auto operator<=>(const Moment&, const Moment&) = default;
};

// An absent file gets the zero moment, so it loses to a file changed after 1970 in each comparison
// below.
Moment modifiedAt(const FileIdentity& id) { return id.exists ? Moment{id.seconds, id.nanoseconds} : Moment{}; }

// The views point into the bytes given to decode, which must outlive the record.
struct Record {
  std::string_view form;
  std::string_view folder;
  std::string_view name;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

bool parseNumber(std::string_view text, std::uint64_t& value) {
  // 20 digits are what the largest 64-bit value needs.
  if (text.empty() || text.size() > 20) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

// Splits the bytes at their zeros and refuses a record cut short, since its tenth zero or its end
// word is then lacking. Bytes left after the tenth field refuse it too.
std::optional<Record> decode(std::string_view bytes) {
  std::string_view fields[kFields];
  std::size_t n = 0;
  while (n < kFields) {
    const std::size_t zero = bytes.find('\0');
    if (zero == std::string_view::npos) return std::nullopt;
    fields[n++] = bytes.substr(0, zero);
    bytes.remove_prefix(zero + 1);
  }
  // Only fields 1 to 5 are used; the three times are passed over, as findNewerDump asks the disk
  // for the dump's present time.
  Record record{fields[1], fields[2], fields[3]};
  // A name holding a slash is refused, so that the name stays an entry of the recorded folder
  // itself.
  if (fields[0] != kMagic || fields[kFields - 1] != kEnd || !bytes.empty() || record.form.empty() ||
      record.folder.empty() || record.name.empty() || record.name.find('/') != std::string_view::npos ||
      !parseNumber(fields[4], record.device) || !parseNumber(fields[5], record.inode))
    return std::nullopt;
  return record;
}

bool isRecordName(const std::string& name) {
  // sizeof counts the closing zero, hence the - 1 below; the length test keeps that subtraction
  // from wrapping on a short name.
  return name.rfind(kRecordPrefix, 0) == 0 && name.size() > sizeof kRecordSuffix &&
         name.compare(name.size() - (sizeof kRecordSuffix - 1), sizeof kRecordSuffix - 1, kRecordSuffix) == 0;
}

// A numbered dump text name, KMT1-N.ABR, as a later dump renames an older one.
bool isNumberedDumpName(std::string_view name) {
  // 9 is the length of "KMT1-" and ".ABR" together, so at least one digit must stand between them:
  // KMT1-12.ABR has 11 characters and leaves "12".
  if (!name.starts_with("KMT1-") || !name.ends_with(".ABR") || name.size() <= 9) return false;
  for (char c : name.substr(5, name.size() - 9))
    if (c < '0' || c > '9') return false;
  return true;
}

// The dump the record names, under its own name or the number a later dump gave
// it: its name in folder, or nothing.
std::optional<std::string> locate(FolderFd folder, const Record& record) {
  // Device and inode stay the same when a file is renamed within its folder, so they tell this
  // dump from a later one that has taken its old name.
  auto isIt = [&](const std::string& name) {
    struct stat st {};
    return ::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           static_cast<std::uint64_t>(st.st_dev) == record.device &&
           static_cast<std::uint64_t>(st.st_ino) == record.inode;
  };
  const std::string name(record.name);
  if (isIt(name)) return name;
  for (const std::string& other : namesIn(folder))
    if (isNumberedDumpName(other) && isIt(other)) return other;
  return std::nullopt;
}

// When the current folder cannot be opened the answer is false, and the command then carries the
// full path.
bool isCurrentFolder(FolderFd folder) {
  const HeldFolder here(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  return here.valid() && sameFolder(here.fd(), folder);
}

}  // namespace

// Each failure just returns: the dump stays as it is, only without a record. The text is built in
// fixed buffers, as this may run when memory is out.
void recordDump(const EditorState& state, FolderFd folder, const char* folderPath, const char* name) {
  struct stat dump {};
  if (::fstatat(folder.get(), name, &dump, AT_SYMLINK_NOFOLLOW) != 0) return;
  RecordText record;
  record.add(kMagic).addByte('\0');
  // The form's text file by its full name without links (the editor's place),
  // as the start that opens it will name it.
  const SessionState& session = state.session;
  const std::string_view form = session.textPlace.valid() ? session.textPlace.path : session.textFileName;
  // A relative name is completed with the current folder, "a.txt" in /forms becoming
  // "/forms/a.txt", because findNewerDump compares absolute paths.
  if (form.empty() || form[0] != '/') {
    char here[4096];
    if (::getcwd(here, sizeof here) == nullptr) return;
    record.add(here).add("/");
  }
  record.add(form).addByte('\0');
  record.add(folderPath).addByte('\0').add(name).addByte('\0');
  record.addNumber(static_cast<std::uint64_t>(dump.st_dev)).addByte('\0');
  record.addNumber(static_cast<std::uint64_t>(dump.st_ino)).addByte('\0');
  record.addNumber(static_cast<std::uint64_t>(dump.st_mtim.tv_sec)).addByte('\0');
  record.addNumber(static_cast<std::uint64_t>(dump.st_mtim.tv_nsec)).addByte('\0');
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  record.addNumber(static_cast<std::uint64_t>(now.tv_sec)).addByte('\0');
  record.add(kEnd).addByte('\0');
  // A text that did not fit is dropped whole, since a shortened path would name another file.
  if (record.overflow) return;

  HeldFolder stateFolder;
  // Strings are used here and may need memory, so a failed allocation ends the recording instead
  // of leaving the function.
  try {
    std::string path;
    stateFolder = holdStateFolder(true, path);
  } catch (const std::bad_alloc&) {
    return;
  }
  if (!stateFolder.valid()) return;
  char tag[kOwnerTagBytes];
  if (!makeOwnerTag(tag, sizeof tag)) return;
  FixedText<128> recordName;
  recordName.add(kRecordPrefix).add(tag).add(kRecordSuffix);
  // O_EXCL makes the call fail if the name is taken, so an existing record is not overwritten.
  const int fd = ::openat(stateFolder.fd().get(), recordName.text, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
  if (fd < 0) return;
  const bool written = writeAll(fd, record.view()) && flushToDisk(fd);
  ::close(fd);
  // A failed flush counts as a failed write, and the record is removed again.
  if (!written) ::unlinkat(stateFolder.fd().get(), recordName.text, 0);
  else (void)flushFolder(stateFolder.fd());
}

// Returns the latest dump of this form that is newer than both its files, with the command that
// opens it. Records of dumps that are gone are deleted on the way.
std::optional<FoundDump> findNewerDump(const FilePlace& text, const FilePlace& attributes) {
  std::string statePath;
  const HeldFolder state = holdStateFolder(false, statePath);
  if (!state.valid()) return std::nullopt;
  const std::string form = absolutePath(text.path);
  const Moment formChanged = std::max(modifiedAt(identityAt(text.folder.fd(), text.name.c_str())),
                                      modifiedAt(identityAt(attributes.folder.fd(), attributes.name.c_str())));
  std::optional<FoundDump> newest;
  Moment newestAt;
  for (const std::string& name : namesIn(state.fd())) {
    if (!isRecordName(name)) continue;
    const std::optional<std::string> bytes = readOwnFile(state.fd(), name, kMostRecordBytes);
    const std::optional<Record> record = bytes ? decode(*bytes) : std::nullopt;
    // Unreadable records and those of other forms are skipped but left in place.
    if (!record || record->form != form) continue;
    const std::string folderPath(record->folder);
    const HeldFolder folder = openExactFolderOf(folderPath + "/" + std::string(record->name));
    if (!folder.valid()) continue;  // not reachable now (unmounted, say): the record stays
    const std::optional<std::string> dumpName = locate(folder.fd(), *record);
    if (!dumpName) {
      ::unlinkat(state.fd().get(), name.c_str(), 0);  // the dump is gone
      continue;
    }
    const Moment written = modifiedAt(identityAt(folder.fd(), dumpName->c_str()));
    // With the form changed at 100 and dumps at 90, 120 and 110, the first is too old, the second
    // is kept and the third does not replace it. A dump exactly as old as the form is not offered.
    if (written <= formChanged || (newest && written <= newestAt)) continue;
    newestAt = written;
    FoundDump found;
    found.path = folderPath + "/" + *dumpName;
    // Gives addQuoted the add() it writes through, appending to the command's string.
    struct Out {
      std::string& text;
      void add(std::string_view s) { text += s; }
    } out{found.command};
    out.add("kelmet ");
    addQuoted(out, isCurrentFolder(folder.fd()) ? *dumpName : found.path);
    newest = std::move(found);
  }
  return newest;
}

// True when either form file is newer than the dump; equal times give false.
std::optional<bool> changedAfterDump(const FilePlace& dumpText, const FilePlace& text, const FilePlace& attributes) {
  // A file that could not be looked at (an I/O error, not its absence) leaves
  // the question open.
  Moment times[3];
  const FilePlace* places[3] = {&dumpText, &text, &attributes};
  for (int i = 0; i < 3; ++i) {
    const FilePlace& place = *places[i];
    const FileIdentity file = identityAt(place.folder.fd(), place.name.c_str());
    // errno must still be that of identityAt, so no call that could change it may come between. A
    // place not held counts as absent.
    if (!file.exists && place.valid() && errno != ENOENT) return std::nullopt;
    times[i] = modifiedAt(file);
  }
  return times[1] > times[0] || times[2] > times[0];
}

}  // namespace kelmet
