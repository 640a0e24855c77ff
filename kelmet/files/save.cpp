// Saving the form (F2, and F2 in the exit prompt): finds the files the two names
// really stand for, decides how each is replaced (a rename beside it, a rewrite in
// place, an exclusive create of a new file), refuses what the user may not write,
// and hands the pair to the safe writer with the journal that makes the commit
// recoverable. Also the record of what the files on disk were when last read or
// written, which tells whether another program changed them meanwhile.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "kelmet/document/editor_state.h"
#include "kelmet/files/form_files.h"
#include "kelmet/files/path_names.h"
#include "kelmet/files/progress.h"
#include "kelmet/files/safe_write.h"
#include "kelmet/files/save_journal.h"
#include "kelmet/files/save_recovery.h"
#include "kelmet/files/trusted_links.h"
#include "kelmet/files/write_rights.h"

namespace kelmet {

namespace {

constexpr std::size_t kSaveBufferBytes = 1 << 18;

// Whether a look at the disk failed without an answer (an I/O error, say), as
// opposed to finding nothing there, no permission, or a name that leads
// elsewhere now.
bool unanswered(int error) {
  return error != 0 && error != ENOENT && error != ENOTDIR && error != EACCES && error != ELOOP && error != EISDIR;
}

// Finds the place of one of the form's files now: its folder held open.
bool walkTo(const std::string& name, FilePlace& place) {
  const LinkWalk walk = placeFile(name, place);
  if (walk != LinkWalk::reached) {
    errno = walk == LinkWalk::loop ? ELOOP : EACCES;
    return false;
  }
  if (!place.folder.valid()) return false;  // errno says why
  if (place.name.empty()) {
    errno = EISDIR;
    return false;
  }
  return true;
}

// Where a rewrite in place keeps its copy when the file's own folder takes no new
// file: the state folder (with the journal), else the temporary folder (without).
struct SpareFolder {
  HeldFolder folder;
  std::string path;
  bool journaled = false;
};

SpareFolder spareFolder() {
  SpareFolder spare;
  spare.folder = holdStateFolder(true, spare.path);
  spare.journaled = spare.folder.valid();
  if (!spare.journaled) {
    const char* tmp = std::getenv("TMPDIR");
    std::string walked;
    openTrustedFolder(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp", spare.folder, walked);
    spare.path = absolutePath(walked);
  }
  return spare;
}

// What is at the target now and how it is replaced: nothing (the new file is
// created and may not replace one that appears meanwhile), or a regular file the
// user may write, whose mode and owner the new one keeps. A hard-linked file, or
// one in a folder the user cannot write, is rewritten in place.
bool describeTarget(SaveTarget& t, const std::string& folderPath, bool mustCreate, const SpareFolder* spare) {
  t.tempFolder = t.folder;
  t.tempFolderPath = folderPath.c_str();
  if (mustCreate) {
    // The editor knows this file as one that does not exist: it is created, and a
    // file that appeared meanwhile is never replaced.
    t.createOnly = true;
    return true;
  }
  if (::fstatat(t.folder.get(), t.name, &t.old, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return false;
    t.createOnly = true;
    return true;
  }
  if (!S_ISREG(t.old.st_mode)) {
    errno = S_ISDIR(t.old.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  if (!userMayWrite(t.folder, t.name, t.old)) return false;
  t.keepOld = true;
  t.inPlace = t.old.st_nlink > 1;
  if (!folderWritable(t.folder)) {
    const int why = errno;
    if (why != EACCES && why != EPERM && why != EROFS) return false;  // the disk did not answer
    // The only way: the new copy is made in the state folder, with the journal
    // that lets the next start finish the rewrite, and written over the file
    // itself. Without a state folder the temporary folder takes the copy, and
    // the rewrite has no journal.
    if (spare == nullptr || !spare->folder.valid()) {
      errno = why;
      return false;
    }
    t.inPlace = true;
    t.tempFolder = spare->folder.fd();
    t.tempFolderPath = spare->path.c_str();
  }
  return true;
}

// The stamp of what is at a place now; not known when the disk could not answer.
FileStamp stampAt(const FilePlace& place) {
  const FileIdentity file = identityAt(place.folder.fd(), place.name.c_str());
  if (!file.exists && unanswered(errno)) return FileStamp{};
  return FileStamp{.known = true, .file = file};
}

bool sameFile(const FilePlace& a, const FilePlace& b) {
  return a.folder.valid() == b.folder.valid() && a.name == b.name &&
         (!a.folder.valid() || sameFolder(a.folder.fd(), b.folder.fd()));
}

}  // namespace

FileStamp stampFile(const std::string& name) {
  FilePlace place;
  if (!walkTo(name, place)) return FileStamp{};
  return stampAt(place);
}

void recordFilesOnDisk(EditorState& state) {
  SessionState& session = state.session;
  session.textStamp = session.textPlace.valid() ? stampAt(session.textPlace) : stampFile(session.textFileName);
  session.attributeStamp =
      session.attributePlace.valid() ? stampAt(session.attributePlace) : stampFile(session.attributeFileName);
}

bool formChangedOnDisk(const EditorState& state) {
  // A look the disk could not answer tells of no change: the save that follows
  // meets the error itself and says so.
  auto changed = [](const FileStamp& then, const FilePlace& place, const std::string& name) {
    if (!then.known) return false;
    if (!place.valid()) {
      const FileStamp now = stampFile(name);
      if (!now.known && unanswered(errno)) return false;
      return then.file != now.file;
    }
    // The file in the folder the editor holds, and whether the name still leads
    // there (a folder on the way renamed, or swapped for a link, leads elsewhere).
    const FileStamp now = stampAt(place);
    if (!now.known) return false;
    FilePlace walked;
    if (then.file != now.file) return true;
    if (!walkTo(name, walked)) return !unanswered(errno);
    errno = 0;
    const bool same = sameFile(walked, place);
    return !same && !unanswered(errno);
  };
  return changed(state.session.textStamp, state.session.textPlace, state.session.textFileName) ||
         changed(state.session.attributeStamp, state.session.attributePlace, state.session.attributeFileName);
}

bool saveForm(EditorState& state, const std::string& textFileName, const std::string& attributeFileName) {
  if (!state.document.modified) return true;
  SessionState& session = state.session;
  session.saveError = 0;
  auto failed = [&session] {
    session.saveError = errno != 0 ? errno : EIO;
    return false;
  };
  if (state.document.firstLineHead == nullptr) return failed();

  // The editor's own form is written in the folders it was opened from, held
  // since; any other pair in the folders its names lead to now. Either way every
  // step of the save goes through the held folders.
  const bool ownForm = textFileName == session.textFileName && attributeFileName == session.attributeFileName;
  const bool held = ownForm && session.textPlace.valid() && session.attributePlace.valid();
  FilePlace walkedText;
  FilePlace walkedAttributes;
  // Each refusal is kept as it is: the second walk would overwrite the first's reason.
  if (!held && (!walkTo(textFileName, walkedText) || !walkTo(attributeFileName, walkedAttributes)))
    return failed();
  const FilePlace& textPlace = held ? session.textPlace : walkedText;
  const FilePlace& attributePlace = held ? session.attributePlace : walkedAttributes;
  const std::string textPath = absolutePath(textPlace.path);
  const std::string attributePath = absolutePath(attributePlace.path);
  const std::string textFolderPath = folderOf(textPath);
  const std::string attributeFolderPath = folderOf(attributePath);

  SaveTarget text;
  SaveTarget attributes;
  text.folder = textPlace.folder.fd();
  text.name = textPlace.name.c_str();
  text.path = textPath.c_str();
  attributes.folder = attributePlace.folder.fd();
  attributes.name = attributePlace.name.c_str();
  attributes.path = attributePath.c_str();
  const bool textIsNew = ownForm && session.textStamp.known && !session.textStamp.file.exists;
  const bool attributesAreNew = ownForm && session.attributeStamp.known && !session.attributeStamp.file.exists;
  const bool needsSpare = (!textIsNew && !folderWritable(text.folder)) ||
                          (!attributesAreNew && !folderWritable(attributes.folder));
  const std::optional<SpareFolder> spare = needsSpare ? std::optional(spareFolder()) : std::nullopt;
  const SpareFolder* spareOne = spare ? &*spare : nullptr;
  if (!describeTarget(text, textFolderPath, textIsNew, spareOne) ||
      !describeTarget(attributes, attributeFolderPath, attributesAreNew, spareOne))
    return failed();
  // The attribute file must never be written over the text file.
  if ((text.name == std::string_view(attributes.name) && sameFolder(text.folder, attributes.folder)) ||
      (text.keepOld && attributes.keepOld && text.old.st_dev == attributes.old.st_dev &&
       text.old.st_ino == attributes.old.st_ino)) {
    errno = EINVAL;
    return failed();
  }

  char textTemp[128];
  char attributeTemp[128];
  text.tempName = textTemp;
  text.tempCapacity = sizeof textTemp;
  attributes.tempName = attributeTemp;
  attributes.tempCapacity = sizeof attributeTemp;

  // The journal lives beside the text file; where a folder of the pair cannot
  // take new files it goes with the copies into the state folder, and only
  // without a state folder is the pair rewritten in place without one.
  std::optional<SaveJournal> journal;
  const bool copiesApart =
      !sameFolder(text.tempFolder, text.folder) || !sameFolder(attributes.tempFolder, attributes.folder);
  if (!copiesApart)
    journal.emplace(text.folder, textPlace.name);
  else if (spare && spare->journaled)
    journal.emplace(spare->folder.fd(), textPlace.name);

  ProgressMeter meter(session.showProgress, &state, state.document.charCount, session.progressQuietMilliseconds);
  SaveOptions options;
  options.journal = journal ? &*journal : nullptr;
  options.progress = &meter;

  // Large blocks when memory allows, a small one of our own otherwise.
  std::unique_ptr<unsigned char[]> large(new (std::nothrow) unsigned char[kSaveBufferBytes]);
  unsigned char small[4096];
  const bool saved = large ? writeFormSafely(state, text, attributes, large.get(), kSaveBufferBytes, options)
                           : writeFormSafely(state, text, attributes, small, sizeof small, options);
  if (!saved) return failed();
  // A commit of this editor's that stopped half way earlier kept its journal for
  // the next start: the pair now on disk supersedes it.
  dropSupersededJournals(text.folder, textPath, attributePath);
  state.document.modified = false;
  markHistorySaved(state);  // undoing back to this form shows it unmodified
  if (ownForm) {
    session.formIsNew = false;
    session.textStamp = stampAt(textPlace);
    session.attributeStamp = stampAt(attributePlace);
  }
  return true;
}

}  // namespace kelmet
