// Finishing an interrupted save at start-up (see save_recovery.h).
#include "kelmet/files/save_recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "kelmet/files/folder_files.h"
#include "kelmet/files/form_files.h"
#include "kelmet/files/path_names.h"
#include "kelmet/files/run_journal.h"
#include "kelmet/files/run_recovery.h"
#include "kelmet/files/safe_write.h"
#include "kelmet/files/save_journal.h"
#include "kelmet/files/save_owner.h"
#include "kelmet/files/trusted_links.h"

namespace kelmet {

namespace {

// A run's journal names every pair of the run, so it may be large.
constexpr std::size_t kMostJournalBytes = std::size_t{1} << 30;
// A save's journal holds two entries: a larger file (a run's journal) is left
// unread where only save journals are looked for.
constexpr std::size_t kMostSaveJournalBytes = std::size_t{1} << 16;

std::string lastComponent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file a journal names by its full path: the folder opened without following
// a link (the journal wrote the path down without any), and the name in it.
struct Named {
  HeldFolder folder;
  std::string name;
  explicit Named(const std::string& path) : folder(openExactFolderOf(path)), name(lastComponent(path)) {}
  FolderFd fd() const { return folder.fd(); }
  const char* c_str() const { return name.c_str(); }
  bool stat(struct stat& st) const {
    return folder.valid() && ::fstatat(folder.fd().get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  }
  bool remove() const { return folder.valid() && ::unlinkat(folder.fd().get(), name.c_str(), 0) == 0; }
};

bool tagRuns(const std::string& name) {
  const std::string_view tag = ownerTagIn(name);
  return ownerTagRuns(tag.data(), tag.data() + tag.size());
}

// The owner part of a journal's or a temporary's tag (its random part cut off):
// the same for every file one editor made.
std::string_view ownerOf(const std::string& name) {
  const std::string_view tag = ownerTagIn(name);
  const std::size_t dash = tag.rfind('-');
  return dash == std::string_view::npos ? tag : tag.substr(0, dash);
}

// A folder the start-up looks into, held open.
struct Folder {
  HeldFolder held;
  std::string path;
};

struct FoundJournal {
  FolderFd folder;
  std::string name;
  std::string path;
  JournalRecord record;
};

struct FoundRun {
  FolderFd folder;
  std::string name;
  std::string path;
  RunRecord record;
};

// What the scan of the folders found.
struct Scan {
  std::vector<FoundJournal> forThisForm;                        // of dead editors, naming the form's files
  std::vector<FoundRun> runs;  // runs of dead editors (naming the form's files, unless every run was asked for)
  std::vector<std::pair<std::uint64_t, std::uint64_t>> named;  // temporaries any whole journal names (sorted once scanned)
  std::vector<std::string> keptOwners;    // owners of journals of another version: their temporaries stay
  std::vector<std::string> otherVersions;  // those journals' paths
  bool savingElsewhere = false;            // a live editor's whole journal names the form
  LockingJournal lockedBy;                 // the first of those
};

// A live editor's whole journal (of owner) that names the form: the form is locked.
void lockedBy(const Folder& folder, const std::string& name, const SaveOwner& owner, Scan& scan) {
  scan.savingElsewhere = true;
  LockingJournal& journal = scan.lockedBy;
  if (journal.place.valid()) return;
  journal.place.folder = folder.held.duplicate();
  journal.place.name = name;
  journal.place.path = folder.path + "/" + name;
  journal.identity = identityAt(folder.held.fd(), name.c_str());
  journal.owner = owner;
}

bool namesForm(const JournalRecord& record, const std::string& textPath, const std::string& attributePath) {
  return std::any_of(record.entries.begin(), record.entries.end(), [&](const JournalEntry& e) {
    return e.target == textPath || e.target == attributePath;
  });
}

bool runNamesForm(const RunRecord& record, const std::string& textPath, const std::string& attributePath) {
  return std::any_of(record.pairs.begin(), record.pairs.end(), [&](const RunPair& pair) {
    return record.folder + "/" + pair.text == textPath || record.folder + "/" + pair.attributes == attributePath;
  });
}

// A run's journal: its temporaries are named; a dead run that names the form (or
// any dead run, with everyRun) is to be finished.
void scanRun(const Folder& folder, const std::string& name, const std::string& bytes, const std::string& textPath,
             const std::string& attributePath, bool everyRun, Scan& scan) {
  std::optional<RunRecord> record = decodeRunJournal(bytes);
  if (!record) {
    // Not whole: its run stopped before it put anything in place.
    if (!tagRuns(name)) ::unlinkat(folder.held.fd().get(), name.c_str(), 0);
    return;
  }
  for (const RunPair& pair : record->pairs)
    for (const RunFile& file : pair.files) scan.named.emplace_back(record->device, file.inode);
  const bool ours = runNamesForm(*record, textPath, attributePath);
  if (saveOwnerRuns(record->owner)) {  // that run goes on now
    if (ours) lockedBy(folder, name, record->owner, scan);
    return;
  }
  if (ours || everyRun) scan.runs.push_back({folder.held.fd(), name, folder.path + "/" + name, std::move(*record)});
}

void scanJournals(const Folder& folder, const std::string& textPath, const std::string& attributePath, Scan& scan,
                  bool everyRun = false) {
  for (const std::string& name : namesIn(folder.held.fd())) {
    if (!isJournalName(name)) continue;
    const std::optional<std::string> bytes = readOwnFile(folder.held.fd(), name, kMostJournalBytes);
    if (!bytes) continue;
    const std::string path = folder.path + "/" + name;
    if (isRunJournal(*bytes)) {
      scanRun(folder, name, *bytes, textPath, attributePath, everyRun, scan);
      continue;
    }
    if (isJournalOfAnotherVersion(*bytes)) {
      // Another editor's format: it alone knows what the journal asks for, so
      // nothing of it is touched, nor any temporary of its editor.
      scan.otherVersions.push_back(path);
      scan.keptOwners.emplace_back(ownerOf(name));
      continue;
    }
    std::optional<JournalRecord> record = decodeJournal(*bytes);
    if (!record) {
      // Not whole: its save stopped before it replaced anything. Removed once
      // its editor no longer runs (a live one may be writing it now).
      if (!tagRuns(name)) ::unlinkat(folder.held.fd().get(), name.c_str(), 0);
      continue;
    }
    for (const JournalEntry& e : record->entries) scan.named.emplace_back(e.tempDevice, e.tempInode);
    const bool ours = namesForm(*record, textPath, attributePath);
    if (saveOwnerRuns(record->owner)) {  // that editor is saving now
      if (ours) lockedBy(folder, name, record->owner, scan);
      continue;
    }
    if (ours) scan.forThisForm.push_back({folder.held.fd(), name, path, std::move(*record)});
  }
  std::sort(scan.named.begin(), scan.named.end());
}

// Removes the temporaries that editors no longer running left in folder, except
// those a journal still names and those of an editor whose journal this program
// cannot read.
void sweepTemporaries(const Folder& folder, const Scan& scan) {
  const FolderFd fd = folder.held.fd();
  for (const std::string& name : namesIn(fd)) {
    if (!isTemporaryName(name)) continue;
    struct stat st {};
    if (::fstatat(fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || tagRuns(name))
      continue;
    if (std::find(scan.keptOwners.begin(), scan.keptOwners.end(), ownerOf(name)) != scan.keptOwners.end()) continue;
    const std::pair<std::uint64_t, std::uint64_t> id{static_cast<std::uint64_t>(st.st_dev),
                                                     static_cast<std::uint64_t>(st.st_ino)};
    if (!std::binary_search(scan.named.begin(), scan.named.end(), id)) ::unlinkat(fd.get(), name.c_str(), 0);
  }
}

// One entry's two files, reached through their folders.
struct EntryFiles {
  Named temp;
  Named target;
  explicit EntryFiles(const JournalEntry& e) : temp(e.temp), target(e.target) {}
};

// The temporary still holds the new file (it was not put in place yet): the
// very file the journal names, owned by the user, or by the one the user (root)
// gave it to as the owner of the file it replaces.
bool pending(const JournalEntry& e, const EntryFiles& files) {
  struct stat st {};
  if (!files.temp.stat(st) || !S_ISREG(st.st_mode)) return false;
  const bool owned = st.st_uid == ::geteuid() || (::geteuid() == 0 && st.st_uid == e.tempOwner);
  return owned && static_cast<std::uint64_t>(st.st_dev) == e.tempDevice &&
         static_cast<std::uint64_t>(st.st_ino) == e.tempInode && st.st_size == e.size;
}

// Whether the target is still what the journal saw (for a pending entry), or
// still the file the save put there (for one that is done).
bool targetAsLeft(const JournalEntry& e, const EntryFiles& files, bool isPending, bool rewriteBegun) {
  const FileIdentity now = identityAt(files.target.fd(), files.target.c_str());
  if (!isPending) {
    if (e.how == 'I') return true;  // the same file before and after: nothing tells
    return now.exists && now.device == e.tempDevice && now.inode == e.tempInode;
  }
  if (!files.target.folder.valid()) return false;  // its folder is gone or is a link now
  if (e.how == 'C') return !now.exists;
  if (e.how == 'I' && rewriteBegun)  // its size and time are the rewrite's own by now
    return now.exists && now.device == e.before.device && now.inode == e.before.inode;
  return now == e.before;
}

// Copies the temporary over (or, with create, into a new file at) to.
bool copyFile(const Named& from, const Named& to, std::int64_t size, bool create) {
  if (!from.folder.valid() || !to.folder.valid()) return false;
  const int in = ::openat(from.fd().get(), from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  const int flags = create ? O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC : O_WRONLY | O_NOFOLLOW | O_CLOEXEC;
  const int out = ::openat(to.fd().get(), to.c_str(), flags, 0600);
  unsigned char buffer[1 << 14];
  const bool copied = in >= 0 && out >= 0 && copyInPlace(SourceFd(in), TargetFd(out), size, buffer, sizeof buffer);
  if (in >= 0) ::close(in);
  if (out >= 0 && ::close(out) != 0) return false;
  if (!copied && create && out >= 0) to.remove();
  return copied;
}

// Puts a pending entry's new file in place.
bool rollForward(const JournalEntry& e, const EntryFiles& files) {
  if (!files.temp.folder.valid() || !files.target.folder.valid()) return false;
  const Named& temp = files.temp;
  const Named& target = files.target;
  if (e.how == 'R') return ::renameat(temp.fd().get(), temp.c_str(), target.fd().get(), target.c_str()) == 0;
  if (e.how == 'C') return renameNoReplace(temp.fd(), temp.c_str(), target.fd(), target.c_str());
  struct stat st {};
  if (!files.target.stat(st) || static_cast<std::uint64_t>(st.st_ino) != e.before.inode ||
      !copyFile(files.temp, files.target, e.size, false))
    return false;
  return files.temp.remove();
}

// Keeps a pending entry's new file under the numbered name beside its target,
// else (the target's folder takes no new file) under that name in the temporary's
// folder; where says which.
bool keepApart(const JournalEntry& e, const EntryFiles& files, const std::string& numbered, std::string& where) {
  where = numbered;
  const Named beside(numbered);
  const Named& temp = files.temp;
  const bool moved = beside.folder.valid() &&
                     (e.how != 'I' ? renameNoReplace(temp.fd(), temp.c_str(), beside.fd(), beside.c_str())
                                   : copyFile(temp, beside, e.size, true) && temp.remove());
  if (moved) {
    (void)flushFolder(beside.fd());
    return true;
  }
  where = folderOf(e.temp) + "/" + beside.name;
  const bool kept = files.temp.folder.valid() &&
                    renameNoReplace(files.temp.fd(), files.temp.c_str(), files.temp.fd(), beside.c_str());
  if (kept) (void)flushFolder(files.temp.fd());
  return kept;
}

// The numbered names of the pair for copy n.
std::pair<std::string, std::string> numberedPair(const JournalRecord& record, int n) {
  const std::string text = numberedName(record.entries[0].target, n);
  const std::string attributes = record.entries.size() > 1 ? record.entries[1].target : std::string();
  const bool beside = folderOf(attributes) == folderOf(text);
  return {text, beside ? attributeFileNameFor(text) : numberedName(attributes, n)};
}

bool nameFreeIn(const Named& folder, const std::string& path) {
  return folder.folder.valid() && nameFree(folder.fd(), lastComponent(path));
}

// Whether both numbered names of copy n are free, each looked up in the held
// folder of the target it goes beside.
bool pairFree(const JournalRecord& record, const std::vector<EntryFiles>& files, int n) {
  const auto [text, attributes] = numberedPair(record, n);
  if (!nameFreeIn(files[0].target, text)) return false;
  // A journal of one entry has no attribute file: its numbered name ("-n") is a
  // bare one, looked up in the working folder.
  return files.size() > 1 ? nameFreeIn(files[1].target, attributes) : nameFreeIn(Named(attributes), attributes);
}

// Keeps every pending entry's new file under the first numbered pair that is
// free; kept receives the names used.
bool keepPendingApart(const JournalRecord& record, const std::vector<EntryFiles>& files,
                      const std::vector<bool>& isPending, std::string& kept) {
  int n = 1;
  while (n <= kMostNumberedCopies && !pairFree(record, files, n)) ++n;
  if (n > kMostNumberedCopies) return false;
  const auto [textCopy, attributeCopy] = numberedPair(record, n);
  bool ok = true;
  for (std::size_t i = 0; i < record.entries.size(); ++i) {
    if (!isPending[i]) continue;
    std::string where;
    ok = keepApart(record.entries[i], files[i], i == 0 ? textCopy : attributeCopy, where) && ok;
    kept += (kept.empty() ? "" : " and ") + where;
  }
  return ok;
}

InterruptedSave said(InterruptedSave::Outcome outcome, std::string line) {
  InterruptedSave result;
  result.outcome = outcome;
  result.line = std::move(line);
  return result;
}

// What became of an interrupted save, or of a run's pair, as the lines say it.
std::string keptApartLine(const std::string& name, const std::string& where) {
  return name + ": changed by another program after a save was interrupted; the interrupted save is kept as " + where;
}

std::string otherVersionLine(const std::string& journalPath) {
  return journalPath + ": a save journal of a format this kelmet does not read; left as it is, with its temporaries";
}

InterruptedSave completed(const std::string& formName) {
  return said(InterruptedSave::Outcome::completed, formName + ": a save that was interrupted has been completed");
}

InterruptedSave notCompleted(const std::string& formName, const std::string& journalPath) {
  return said(InterruptedSave::Outcome::notCompleted,
              formName + ": a save that was interrupted could not be completed (" + journalPath + " kept)");
}

InterruptedSave keptApart(const std::string& formName, const std::string& where) {
  return said(InterruptedSave::Outcome::keptApart, keptApartLine(formName, where));
}

InterruptedSave finishJournal(const FoundJournal& found, const std::string& formName) {
  const JournalRecord& record = found.record;
  std::vector<EntryFiles> files;
  std::vector<bool> isPending;
  bool anyPending = false;
  bool changed = false;
  for (const JournalEntry& e : record.entries) {
    files.emplace_back(e);
    isPending.push_back(pending(e, files.back()));
    anyPending = anyPending || isPending.back();
    changed = changed || !targetAsLeft(e, files.back(), isPending.back(), record.rewriteBegun);
  }
  auto removeJournal = [&] { ::unlinkat(found.folder.get(), found.name.c_str(), 0); };
  if (!anyPending) {
    // Everything was in place already; only the journal was left (and when the
    // form changed since, that was after the save had ended).
    removeJournal();
    return changed ? InterruptedSave{} : completed(formName);
  }
  if (!changed) {
    bool ok = true;
    for (std::size_t i = 0; i < record.entries.size(); ++i)
      if (isPending[i]) ok = rollForward(record.entries[i], files[i]) && ok;
    for (const EntryFiles& f : files)
      if (f.target.folder.valid()) (void)flushFolder(f.target.fd());
    if (!ok) return notCompleted(formName, found.path);
    removeJournal();
    return completed(formName);
  }
  // Another program changed the form after the save stopped: its work stays, and
  // the save's own copy is kept beside it.
  std::string kept;
  if (!keepPendingApart(record, files, isPending, kept)) return notCompleted(formName, found.path);
  removeJournal();
  return keptApart(formName, kept);
}

// A dead run that names the form, finished whole; what it did to the form says.
InterruptedSave finishRunOf(const FoundRun& found, const std::string& formName, const std::string& textPath) {
  const FinishedRun run = finishRun(found.folder, found.name, found.record);
  for (const KeptPair& kept : run.kept)
    if (kept.moved && found.record.folder + "/" + kept.text == textPath) return keptApart(formName, kept.where);
  if (!run.finished) return notCompleted(formName, found.path);
  return completed(formName);
}

bool ownedBySelf(const JournalRecord& record, const SaveOwner& self) {
  return record.owner.pid == self.pid && record.owner.startTime == self.startTime &&
         std::string_view(record.owner.bootId) == std::string_view(self.bootId);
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

void dropSupersededJournals(FolderFd folder, const std::string& textPath, const std::string& attributePath) {
  const SaveOwner self = currentSaveOwner();
  std::string statePath;
  const HeldFolder state = holdStateFolder(false, statePath);
  std::vector<FolderFd> folders = {folder};
  if (state.valid() && !sameFolder(state.fd(), folder)) folders.push_back(state.fd());
  for (const FolderFd where : folders) {
    for (const std::string& name : namesIn(where)) {
      if (!isJournalName(name)) continue;
      const std::optional<std::string> bytes = readOwnFile(where, name, kMostSaveJournalBytes);
      const std::optional<JournalRecord> record = bytes ? decodeJournal(*bytes) : std::nullopt;
      if (!record || !ownedBySelf(*record, self) || !namesForm(*record, textPath, attributePath)) continue;
      for (const JournalEntry& e : record->entries) {
        const EntryFiles files(e);
        if (pending(e, files)) files.temp.remove();
      }
      ::unlinkat(where.get(), name.c_str(), 0);
    }
  }
}

InterruptedSave finishInterruptedSave(const std::string& textFileName, const std::string& attributeFileName) {
  FilePlace text;
  FilePlace attributes;
  if (placeFile(textFileName, text) != LinkWalk::reached || !text.folder.valid()) return {};
  const bool attributesFound =
      placeFile(attributeFileName, attributes) == LinkWalk::reached && attributes.folder.valid();
  const std::string textPath = absolutePath(text.path);
  const std::string attributePath = attributesFound ? absolutePath(attributes.path) : std::string();

  std::vector<Folder> folders;
  auto add = [&folders](HeldFolder held, std::string path) {
    if (!held.valid()) return;
    for (const Folder& f : folders)
      if (sameFolder(f.held.fd(), held.fd())) return;
    folders.push_back({std::move(held), std::move(path)});
  };
  add(std::move(text.folder), folderOf(textPath));
  if (attributesFound) add(std::move(attributes.folder), folderOf(attributePath));
  std::string statePath;
  HeldFolder state = holdStateFolder(false, statePath);
  add(std::move(state), statePath);

  Scan scan;
  for (const Folder& folder : folders) scanJournals(folder, textPath, attributePath, scan);
  InterruptedSave result;
  auto tell = [&result](InterruptedSave one) {
    // The most telling outcome is reported: one that needs the user's eye first.
    if (static_cast<int>(one.outcome) > static_cast<int>(result.outcome)) result = std::move(one);
  };
  for (const FoundJournal& found : scan.forThisForm) tell(finishJournal(found, textFileName));
  for (const FoundRun& found : scan.runs) tell(finishRunOf(found, textFileName, textPath));
  for (const Folder& folder : folders) sweepTemporaries(folder, scan);
  result.savingElsewhere = scan.savingElsewhere;
  result.lockedBy = std::move(scan.lockedBy);
  for (const std::string& path : scan.otherVersions) result.leftAlone.push_back(otherVersionLine(path));
  return result;
}

}  // namespace kelmet

namespace kelmet {

bool stillLocks(const LockingJournal& journal) {
  if (!journal.place.valid()) return false;
  const FileIdentity now = identityAt(journal.place.folder.fd(), journal.place.name.c_str());
  return now.exists && now.device == journal.identity.device && now.inode == journal.identity.inode &&
         saveOwnerRuns(journal.owner);
}

std::vector<std::string> finishInterruptedRuns(const HeldFolder& folder, const std::string& folderPath) {
  std::vector<std::string> lines;
  HeldFolder held = folder.duplicate();
  if (!held.valid()) return lines;
  const Folder scanned{std::move(held), folderPath};
  Scan scan;
  scanJournals(scanned, "", "", scan, true);
  for (const FoundRun& found : scan.runs) {
    const FinishedRun run = finishRun(found.folder, found.name, found.record);
    if (run.finished)
      lines.push_back(folderPath + ": a table fill that was interrupted has been completed (" +
                      std::to_string(found.record.pairs.size() - run.kept.size()) + " forms)");
    else
      lines.push_back(folderPath + ": a table fill that was interrupted could not be completed (" + found.path + " kept)");
    for (const KeptPair& kept : run.kept) lines.push_back(keptApartLine(found.record.folder + "/" + kept.text, kept.where));
  }
  sweepTemporaries(scanned, scan);
  for (const std::string& path : scan.otherVersions) lines.push_back(otherVersionLine(path));
  return lines;
}

}  // namespace kelmet
