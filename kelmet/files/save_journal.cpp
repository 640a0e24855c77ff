// The save's journal: its byte format, its names, the state folder, and writing
// and removing it during a save (see save_journal.h).
#include "kelmet/files/save_journal.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kelmet/files/journal_bytes.h"
#include "kelmet/files/path_names.h"
#include "kelmet/platform/write_all.h"

namespace kelmet {

namespace {

// The literal holds eight characters and a terminating zero, so it is copied and compared with
// kMagicBytes, never as a C string. Its last byte is the format version; isJournalOfAnotherVersion
// relies on the seven before it staying the same.
constexpr char kRecordMagic[] = "KELMETJ\x02";
constexpr char kBegunMagic[] = "KELMETB\x02";
constexpr std::size_t kMagicBytes = 8;
constexpr char kTagStart[] = ".kelmet-";
// The form's name in a journal's name is cut to this, so that the whole name
// stays within the file system's limit.
constexpr std::size_t kMostNameBytesInJournalName = 100;

// Takes 41 bytes: one for exists and five numbers of 8. The order is part of the format and must
// match readIdentity.
void putIdentity(std::string& out, const FileIdentity& id) {
  putNumber(out, id.exists ? 1 : 0, 1);
  putNumber(out, id.device, 8);
  putNumber(out, id.inode, 8);
  putNumber(out, static_cast<std::uint64_t>(id.size), 8);
  putNumber(out, static_cast<std::uint64_t>(id.seconds), 8);
  putNumber(out, static_cast<std::uint64_t>(id.nanoseconds), 8);
}

// Stops at the first field that is missing, which can leave id half filled, so decodeJournal drops
// the whole record on false. An exists byte other than 0 or 1 is refused.
bool readIdentity(JournalReader& in, FileIdentity& id) {
  std::uint64_t exists = 0;
  if (!in.number(exists, 1) || exists > 1) return false;
  id.exists = exists == 1;
  return in.number(id.device, 8) && in.number(id.inode, 8) && in.signedNumber(id.size) &&
         in.signedNumber(id.seconds) && in.signedNumber(id.nanoseconds);
}

// The size is compared first because the subtraction would wrap for a text shorter than end.
bool endsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool isOwnFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// Flushes the folder that holds path's last component (errors ignored: the
// folder is then as durable as its file system makes it).
void flushParentOf(const std::string& path) {
  const HeldFolder parent(::open(folderOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  (void)flushFolder(parent.fd());
}

// Makes each missing folder of path with mode 0700, each one's name flushed into
// its parent (a journal inside must not vanish with its folder after a power cut).
void makeFolders(const std::string& path) {
  // The search starts at 1 to pass over the root's slash. For "/a/b" the first part is "/a"; then
  // find gives npos, substr yields the whole "/a/b", and the loop ends after making it.
  for (std::size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) == 0) flushParentOf(part);
    else if (errno != EEXIST) return;
    if (slash == std::string::npos) return;
  }
}

}  // namespace

namespace {

FileIdentity identityFrom(const struct stat& st) {
  FileIdentity id;
  id.exists = true;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  id.size = static_cast<std::int64_t>(st.st_size);
  id.seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  id.nanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  return id;
}

}  // namespace

FileIdentity identityAt(FolderFd folder, const char* name) {
  if (!folder.valid()) {
    errno = EBADF;
    return FileIdentity{};
  }
  struct stat st {};
  // A failed call of any kind, not just a missing file, gives the default identity; only errno
  // tells the cases apart.
  return ::fstatat(folder.get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? identityFrom(st) : FileIdentity{};
}

// The body is built first because its length goes before it. Without its two strings an entry
// takes 78 bytes. Any change in order or width here must be made in decodeJournal too, with a new
// version byte in the magic.
std::string encodeJournal(const JournalRecord& record) {
  std::string body;
  putString(body, record.owner.bootId);
  putNumber(body, static_cast<std::uint64_t>(record.owner.pid), 8);
  putNumber(body, record.owner.startTime, 8);
  putNumber(body, record.entries.size(), 4);
  for (const JournalEntry& e : record.entries) {
    putNumber(body, static_cast<unsigned char>(e.how), 1);
    putString(body, e.temp);
    putString(body, e.target);
    putNumber(body, static_cast<std::uint64_t>(e.size), 8);
    putNumber(body, e.tempDevice, 8);
    putNumber(body, e.tempInode, 8);
    putNumber(body, e.tempOwner, 4);
    putIdentity(body, e.before);
  }
  std::string out(kRecordMagic, kMagicBytes);
  putNumber(out, body.size(), 4);
  out += body;
  // The sum is computed before its own 8 bytes are appended, so it covers the magic, the length
  // and the body, which is the range decodeJournal checks.
  putNumber(out, checksum(out), 8);
  return out;
}

// The checksum here runs over the whole encoded record, its own checksum included, so a mark fits
// only the record it follows. Both beginRewrite and decodeJournal must pass exactly those bytes.
std::string rewriteBegunMark(std::string_view encoded) {
  std::string mark(kBegunMagic, kMagicBytes);
  putNumber(mark, checksum(encoded), 8);
  return mark;
}

std::optional<JournalRecord> decodeJournal(std::string_view bytes) {
  constexpr std::size_t kHead = kMagicBytes + 4;
  // The shortest input let through is 20 bytes: 8 of magic, 4 of length and 8 of checksum. This
  // also keeps the subtraction below from wrapping; a file of 100 bytes may claim a body of 80 at
  // most.
  if (bytes.size() < kHead + 8 || bytes.substr(0, kMagicBytes) != std::string_view(kRecordMagic, kMagicBytes))
    return std::nullopt;
  std::uint64_t bodyLength = 0;
  JournalReader head(bytes.substr(kMagicBytes, 4));
  head.number(bodyLength, 4);
  if (bodyLength > bytes.size() - kHead - 8) return std::nullopt;
  const std::string_view covered = bytes.substr(0, kHead + bodyLength);
  std::uint64_t sum = 0;
  JournalReader tail(bytes.substr(covered.size(), 8));
  if (!tail.number(sum, 8) || sum != checksum(covered)) return std::nullopt;

  JournalRecord record;
  JournalReader in(bytes.substr(kHead, bodyLength));
  std::string boot;
  std::uint64_t pid = 0;
  std::uint64_t count = 0;
  // The boot id must leave room for its terminating zero in the fixed array, which the memcpy
  // below copies along. More than two entries are refused, as a save writes one for the text and
  // one for the attributes.
  if (!in.string(boot) || boot.size() >= sizeof record.owner.bootId || !in.number(pid, 8) ||
      !in.number(record.owner.startTime, 8) || !in.number(count, 4) || count > 2)
    return std::nullopt;
  std::memcpy(record.owner.bootId, boot.c_str(), boot.size() + 1);
  record.owner.pid = static_cast<std::int64_t>(pid);
  for (std::uint64_t i = 0; i < count; ++i) {
    JournalEntry e;
    std::uint64_t how = 0;
    std::uint64_t owner = 0;
    // Unknown letters must stop here: rollForward takes whatever is neither 'R' nor 'C' as a copy
    // in place.
    if (!in.number(how, 1) || (how != 'R' && how != 'C' && how != 'I') || !in.string(e.temp) || !in.string(e.target) ||
        !in.signedNumber(e.size) || !in.number(e.tempDevice, 8) || !in.number(e.tempInode, 8) ||
        !in.number(owner, 4) || !readIdentity(in, e.before) || e.temp.empty() || e.target.empty())
      return std::nullopt;
    e.how = static_cast<char>(how);
    e.tempOwner = static_cast<std::uint32_t>(owner);
    record.entries.push_back(std::move(e));
  }
  if (!in.atEnd()) return std::nullopt;
  // A mark that is missing, cut short or of another record leaves rewriteBegun false, yet the
  // record stays valid. That fits the order of a rewrite: the mark is flushed before the target
  // changes, so a torn one means an untouched target.
  const std::string_view rest = bytes.substr(covered.size() + 8);
  record.rewriteBegun = rest == rewriteBegunMark(bytes.substr(0, covered.size() + 8));
  return record;
}

bool isJournalOfAnotherVersion(std::string_view bytes) {
  constexpr std::size_t kFamily = kMagicBytes - 1;  // "KELMETJ", then the version byte
  return bytes.size() >= kMagicBytes && bytes.substr(0, kFamily) == std::string_view(kRecordMagic, kFamily) &&
         bytes[kFamily] != kRecordMagic[kFamily];
}

bool isJournalName(const std::string& name) {
  return name.size() > 1 && name[0] == '.' && endsWith(name, kJournalSuffix) &&
         name.rfind(kTagStart) != std::string::npos;
}

bool isTemporaryName(const std::string& name) {
  // With position 0, rfind matches at the very start of the name only.
  return name.rfind(kTemporaryPrefix, 0) == 0 && endsWith(name, kTemporarySuffix) &&
         name.size() > sizeof kTemporaryPrefix + sizeof kTemporarySuffix;
}

// The last tag start counts, so a form whose own name contains ".kelmet-" does no harm. For
// ".a.txt.kelmet-0a1b2c3d-42-900-ff.journal" the result is "0a1b2c3d-42-900-ff". The view points
// into name and must not outlive it.
std::string_view ownerTagIn(const std::string& name) {
  const std::size_t start = name.rfind(kTagStart);
  const std::size_t dot = name.rfind('.');
  // With no dot after the tag start, rfind finds the tag start's own dot or one before it. The
  // empty result makes ownerTagRuns answer true, so the file is left alone.
  if (start == std::string::npos || dot == std::string::npos || dot < start + sizeof kTagStart - 1) return {};
  const std::size_t from = start + sizeof kTagStart - 1;
  return std::string_view(name).substr(from, dot - from);
}

HeldFolder holdStateFolder(bool create, std::string& path) {
  path.clear();
  std::string base;
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') {
    base = state;
  } else {
    const char* home = std::getenv("HOME");
    // An unset or relative HOME gives way to the user's entry in the password database.
    if (home == nullptr || home[0] != '/') {
      const passwd* user = ::getpwuid(::geteuid());
      home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') return HeldFolder();
    base = std::string(home) + "/.local/state";
  }
  const std::string folder = base + "/kelmet";
  // Failure to make the folders is not reported here; the open below then fails and the result is
  // not held.
  if (create && !isOwnFolder(folder)) makeFolders(folder);
  // Held only when it is a folder (not a link) of the user's own.
  HeldFolder held(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // The owner is read from the held descriptor, not from the path again, so the check applies to
  // the very folder that is returned.
  struct stat st {};
  if (!held.valid() || ::fstat(held.fd().get(), &st) != 0 || st.st_uid != ::geteuid()) return HeldFolder();
  path = folder;
  return held;
}

// Only puts the working folder in front: links and ".." stay as they are. When the working folder
// cannot be read, the path comes back unchanged.
std::string absolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char* here = ::getcwd(nullptr, 0);
  if (here == nullptr) return path;
  std::string full = std::string(here) + "/" + path;
  std::free(here);
  return full;
}

int createJournalIn(FolderFd folder, const std::string& formName, std::string& name) {
  // The longest name is 188 bytes: a dot, 100 of the form's name, 8 of tag start, up to 71 of tag
  // and 8 of suffix.
  const std::string form = formName.substr(0, kMostNameBytesInJournalName);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char tag[kOwnerTagBytes];
    if (!makeOwnerTag(tag, sizeof tag)) return -1;
    std::string candidate = "." + form + kTagStart + tag + kJournalSuffix;
    const int fd = ::openat(folder.get(), candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      name = std::move(candidate);
      return fd;
    }
    // Only a name already taken is worth another try, with a fresh random part; other errors would
    // just repeat.
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Closes the journal but leaves its file, so a save that ends without discard can still be
// finished at a later start.
SaveJournal::~SaveJournal() {
  if (fd_ >= 0) ::close(fd_);
}

bool SaveJournal::record(const SaveTarget& text, const SaveTarget& attributes) {
  JournalRecord record;
  record.owner = currentSaveOwner();
  // The text goes first and the attributes second; recovery builds its numbered names from entries
  // 0 and 1 in that order.
  for (const SaveTarget* t : {&text, &attributes}) {
    JournalEntry e;
    e.how = t->inPlace ? 'I' : t->createOnly ? 'C' : 'R';
    e.temp = std::string(t->tempFolderPath) + "/" + t->tempName;
    e.target = t->path;
    e.size = static_cast<std::int64_t>(t->newSize);
    e.tempDevice = static_cast<std::uint64_t>(t->tempStat.st_dev);
    e.tempInode = static_cast<std::uint64_t>(t->tempStat.st_ino);
    // The owner is asked for again through the open descriptor, since it may have changed after
    // tempStat was taken. Recovery run by root compares it before it accepts the temporary.
    struct stat now {};
    e.tempOwner = static_cast<std::uint32_t>(t->tempFd >= 0 && ::fstat(t->tempFd, &now) == 0 ? now.st_uid
                                                                                              : t->tempStat.st_uid);
    e.before = identityAt(t->folder, t->name);
    record.entries.push_back(std::move(e));
  }
  // A journal that names a temporary whose folder entry could still be lost
  // would count that file as done: the temporaries' folders go to the disk
  // before the journal is made, also the one the journal goes into (its own name
  // is flushed below).
  if (!flushFolder(text.tempFolder)) return false;
  if (!sameFolder(attributes.tempFolder, text.tempFolder) && !flushFolder(attributes.tempFolder)) return false;
  encoded_ = encodeJournal(record);

  fd_ = createJournalIn(folder_, formName_, name_);
  if (fd_ < 0) return false;
  // The journal's name is on the disk before anything it names is replaced.
  if (!writeAll(fd_, encoded_) || !flushToDisk(fd_) || !flushFolder(folder_)) {
    // The close and unlink in discard may overwrite errno, and the caller should see why the
    // journal failed.
    const int saved = errno;
    discard();
    errno = saved;
    return false;
  }
  return true;
}

// Must succeed before the first byte of the target changes. Without the mark, recovery compares
// the target's size and time as well, and would take a half-written target for another program's
// change.
bool SaveJournal::beginRewrite() {
  if (fd_ < 0) return false;
  return writeAll(fd_, rewriteBegunMark(encoded_)) && flushToDisk(fd_);
}

void SaveJournal::discard() {
  if (fd_ < 0) return;
  ::close(fd_);
  // Makes a second discard, a later beginRewrite and the destructor leave the closed descriptor
  // alone.
  fd_ = -1;
  ::unlinkat(folder_.get(), name_.c_str(), 0);
}

}  // namespace kelmet
