// Finishing an interrupted save at start-up (see save_recovery.h).
#include "kelmet/files/save_recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "kelmet/files/form_files.h"
#include "kelmet/files/path_names.h"
#include "kelmet/files/safe_write.h"
#include "kelmet/files/save_journal.h"
#include "kelmet/files/save_owner.h"
#include "kelmet/files/trusted_links.h"

namespace kelmet {

namespace {

constexpr std::size_t kMostJournalBytes = 1 << 16;
constexpr int kMostNumberedCopies = 1000;

// The bytes of a regular file of the user's own, opened without following a link
// and without blocking; nothing for anything else.
std::optional<std::string> readOwnFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      st.st_size > static_cast<off_t>(kMostJournalBytes)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(got);
  return bytes;
}

bool ownRegularFile(const std::string& path, struct stat& st) {
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

bool tagRuns(const std::string& name) {
  const std::string_view tag = ownerTagIn(name);
  return ownerTagRuns(tag.data(), tag.data() + tag.size());
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  return names;
}

struct FoundJournal {
  std::string path;
  JournalRecord record;
};

// What the scan of the folders found.
struct Scan {
  std::vector<FoundJournal> forThisForm;                        // of dead editors, naming the form's files
  std::vector<std::pair<std::uint64_t, std::uint64_t>> named;  // temporaries any whole journal names
};

void scanJournals(const std::string& folder, const std::string& textPath, const std::string& attributePath,
                  Scan& scan) {
  for (const std::string& name : namesIn(folder)) {
    if (!isJournalName(name)) continue;
    const std::string path = folder + "/" + name;
    const std::optional<std::string> bytes = readOwnFile(path);
    if (!bytes) continue;
    std::optional<JournalRecord> record = decodeJournal(*bytes);
    if (!record) {
      // Not whole: its save stopped before it replaced anything. Removed once
      // its editor no longer runs (a live one may be writing it now).
      if (!tagRuns(name)) ::unlink(path.c_str());
      continue;
    }
    for (const JournalEntry& e : record->entries) scan.named.emplace_back(e.tempDevice, e.tempInode);
    if (saveOwnerRuns(record->owner)) continue;  // that editor is saving now
    const bool ours = std::any_of(record->entries.begin(), record->entries.end(), [&](const JournalEntry& e) {
      return e.target == textPath || e.target == attributePath;
    });
    if (ours) scan.forThisForm.push_back({path, std::move(*record)});
  }
}

// Removes the temporaries that editors no longer running left in folder, except
// those a journal still names.
void sweepTemporaries(const std::string& folder, const Scan& scan) {
  for (const std::string& name : namesIn(folder)) {
    if (!isTemporaryName(name)) continue;
    const std::string path = folder + "/" + name;
    struct stat st {};
    if (!ownRegularFile(path, st) || tagRuns(name)) continue;
    const std::pair<std::uint64_t, std::uint64_t> id{static_cast<std::uint64_t>(st.st_dev),
                                                     static_cast<std::uint64_t>(st.st_ino)};
    if (std::find(scan.named.begin(), scan.named.end(), id) == scan.named.end()) ::unlink(path.c_str());
  }
}

// The temporary still holds the new file (it was not put in place yet): the
// very file the journal names, owned by the user, or by the one the user (root)
// gave it to as the owner of the file it replaces.
bool pending(const JournalEntry& e) {
  struct stat st {};
  if (::lstat(e.temp.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const bool owned = st.st_uid == ::geteuid() || (::geteuid() == 0 && st.st_uid == e.tempOwner);
  return owned && static_cast<std::uint64_t>(st.st_dev) == e.tempDevice &&
         static_cast<std::uint64_t>(st.st_ino) == e.tempInode && st.st_size == e.size;
}

// Whether the target is still what the journal saw (for a pending entry), or
// still the file the save put there (for one that is done).
bool targetAsLeft(const JournalEntry& e, bool isPending, bool rewriteBegun) {
  const FileIdentity now = identityOf(e.target);
  if (!isPending) {
    if (e.how == 'I') return true;  // the same file before and after: nothing tells
    return now.exists && now.device == e.tempDevice && now.inode == e.tempInode;
  }
  if (e.how == 'C') return !now.exists;
  if (e.how == 'I' && rewriteBegun)  // its size and time are the rewrite's own by now
    return now.exists && now.device == e.before.device && now.inode == e.before.inode;
  return now == e.before;
}

bool copyFile(const std::string& from, const std::string& to, std::int64_t size, bool create) {
  const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  const int out = create ? ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
                         : ::open(to.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  unsigned char buffer[1 << 14];
  const bool copied = in >= 0 && out >= 0 && copyInPlace(in, out, size, buffer, sizeof buffer);
  if (in >= 0) ::close(in);
  if (out >= 0 && ::close(out) != 0) return false;
  if (!copied && create && out >= 0) ::unlink(to.c_str());
  return copied;
}

// Puts a pending entry's new file in place.
bool rollForward(const JournalEntry& e) {
  if (e.how == 'R') return ::rename(e.temp.c_str(), e.target.c_str()) == 0;
  if (e.how == 'C') return renameNoReplace(e.temp.c_str(), e.target.c_str());
  struct stat st {};
  if (::lstat(e.target.c_str(), &st) != 0 || static_cast<std::uint64_t>(st.st_ino) != e.before.inode ||
      !copyFile(e.temp, e.target, e.size, false))
    return false;
  return ::unlink(e.temp.c_str()) == 0;
}

// Keeps a pending entry's new file under the numbered name beside its target,
// else (the target's folder takes no new file) under that name in the temporary's
// folder; where says which.
bool keepApart(const JournalEntry& e, const std::string& numbered, std::string& where) {
  where = numbered;
  if (e.how != 'I' ? renameNoReplace(e.temp.c_str(), numbered.c_str())
                   : copyFile(e.temp, numbered, e.size, true) && ::unlink(e.temp.c_str()) == 0)
    return true;
  const std::size_t slash = numbered.rfind('/');
  where = folderOf(e.temp) + "/" + numbered.substr(slash + 1);
  return renameNoReplace(e.temp.c_str(), where.c_str());
}

// The numbered names of the pair for copy n.
std::pair<std::string, std::string> numberedPair(const JournalRecord& record, int n) {
  const std::string text = numberedName(record.entries[0].target, n);
  const std::string attributes = record.entries.size() > 1 ? record.entries[1].target : std::string();
  const bool beside = folderOf(attributes) == folderOf(text);
  return {text, beside ? attributeFileNameFor(text) : numberedName(attributes, n)};
}

bool nameFree(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// Keeps every pending entry's new file under the first numbered pair that is
// free; kept receives the names used.
bool keepPendingApart(const JournalRecord& record, const std::vector<bool>& isPending, std::string& kept) {
  int n = 1;
  while (n <= kMostNumberedCopies) {
    const auto [text, attributes] = numberedPair(record, n);
    if (nameFree(text) && nameFree(attributes)) break;
    ++n;
  }
  if (n > kMostNumberedCopies) return false;
  const auto [textCopy, attributeCopy] = numberedPair(record, n);
  bool ok = true;
  for (std::size_t i = 0; i < record.entries.size(); ++i) {
    if (!isPending[i]) continue;
    std::string where;
    ok = keepApart(record.entries[i], i == 0 ? textCopy : attributeCopy, where) && ok;
    flushFolderOf(where);
    kept += (kept.empty() ? "" : " and ") + where;
  }
  return ok;
}

InterruptedSave finishJournal(const FoundJournal& found, const std::string& formName) {
  const JournalRecord& record = found.record;
  std::vector<bool> isPending;
  bool anyPending = false;
  bool changed = false;
  for (const JournalEntry& e : record.entries) {
    isPending.push_back(pending(e));
    anyPending = anyPending || isPending.back();
    changed = changed || !targetAsLeft(e, isPending.back(), record.rewriteBegun);
  }
  const InterruptedSave completed{InterruptedSave::Outcome::completed,
                                  formName + ": a save that was interrupted has been completed"};
  const InterruptedSave notCompleted{
      InterruptedSave::Outcome::notCompleted,
      formName + ": a save that was interrupted could not be completed (" + found.path + " kept)"};
  if (!anyPending) {
    // Everything was in place already; only the journal was left (and when the
    // form changed since, that was after the save had ended).
    ::unlink(found.path.c_str());
    return changed ? InterruptedSave{} : completed;
  }
  if (!changed) {
    bool ok = true;
    for (std::size_t i = 0; i < record.entries.size(); ++i)
      if (isPending[i]) ok = rollForward(record.entries[i]) && ok;
    for (const JournalEntry& e : record.entries) flushFolderOf(e.target);
    if (!ok) return notCompleted;
    ::unlink(found.path.c_str());
    return completed;
  }
  // Another program changed the form after the save stopped: its work stays, and
  // the save's own copy is kept beside it.
  std::string kept;
  if (!keepPendingApart(record, isPending, kept)) return notCompleted;
  ::unlink(found.path.c_str());
  return {InterruptedSave::Outcome::keptApart,
          formName + ": changed by another program after a save was interrupted; the interrupted save is kept as " +
              kept};
}

}  // namespace

std::string numberedName(const std::string& path, int n) {
  const std::size_t slash = path.rfind('/');
  const std::size_t component = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.find('.', component);
  const std::string number = "-" + std::to_string(n);
  if (dot == std::string::npos) return path + number;
  return path.substr(0, dot) + number + path.substr(dot);
}

void dropSupersededJournals(const std::string& folder, const std::string& textPath, const std::string& attributePath) {
  const SaveOwner self = currentSaveOwner();
  std::vector<std::string> folders = {folder};
  const std::string state = saveStateFolder(false);
  if (!state.empty() && state != folder) folders.push_back(state);
  for (const std::string& where : folders) {
    for (const std::string& name : namesIn(where)) {
      if (!isJournalName(name)) continue;
      const std::string path = where + "/" + name;
      const std::optional<std::string> bytes = readOwnFile(path);
      const std::optional<JournalRecord> record = bytes ? decodeJournal(*bytes) : std::nullopt;
      if (!record || record->owner.pid != self.pid || record->owner.startTime != self.startTime ||
          std::string_view(record->owner.bootId) != std::string_view(self.bootId))
        continue;
      const bool ours = std::any_of(record->entries.begin(), record->entries.end(), [&](const JournalEntry& e) {
        return e.target == textPath || e.target == attributePath;
      });
      if (!ours) continue;
      for (const JournalEntry& e : record->entries)
        if (pending(e)) ::unlink(e.temp.c_str());
      ::unlink(path.c_str());
    }
  }
}

InterruptedSave finishInterruptedSave(const std::string& textFileName, const std::string& attributeFileName) {
  std::string textPath;
  std::string attributePath;
  if (followTrustedLinks(textFileName, textPath) != LinkWalk::reached) return {};
  if (followTrustedLinks(attributeFileName, attributePath) != LinkWalk::reached) attributePath.clear();
  textPath = absolutePath(textPath);
  if (!attributePath.empty()) attributePath = absolutePath(attributePath);

  std::vector<std::string> folders = {folderOf(textPath)};
  if (!attributePath.empty()) folders.push_back(folderOf(attributePath));
  const std::string state = saveStateFolder(false);
  if (!state.empty()) folders.push_back(state);
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());

  Scan scan;
  for (const std::string& folder : folders) scanJournals(folder, textPath, attributePath, scan);
  InterruptedSave result;
  for (const FoundJournal& found : scan.forThisForm) {
    InterruptedSave one = finishJournal(found, textFileName);
    // The most telling outcome is reported: one that needs the user's eye first.
    if (static_cast<int>(one.outcome) > static_cast<int>(result.outcome)) result = std::move(one);
  }
  for (const std::string& folder : folders) sweepTemporaries(folder, scan);
  return result;
}

}  // namespace kelmet
