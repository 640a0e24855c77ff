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

bool folderWritable(const std::string& path) {
  return ::faccessat(AT_FDCWD, folderOf(path).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// What is at the target now and how it is replaced: nothing (the new file is
// created and may not replace one that appears meanwhile), or a regular file the
// user may write, whose mode and owner the new one keeps. A hard-linked file, or
// one in a folder the user cannot write, is rewritten in place.
bool describeTarget(SaveTarget& t, const std::string& path, std::string& tempBeside, bool mustCreate,
                    const std::string& stateFolder) {
  if (mustCreate) {
    // The editor knows this file as one that does not exist: it is created, and a
    // file that appeared meanwhile is never replaced.
    t.createOnly = true;
    return true;
  }
  if (::lstat(t.path, &t.old) != 0) {
    if (errno != ENOENT) return false;
    t.createOnly = true;
    return true;
  }
  if (!S_ISREG(t.old.st_mode)) {
    errno = S_ISDIR(t.old.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  if (!userMayWrite(path, t.old)) return false;
  t.keepOld = true;
  t.inPlace = t.old.st_nlink > 1;
  if (!folderWritable(path)) {
    // The only way: the new copy is made in the state folder, with the journal
    // that lets the next start finish the rewrite, and written over the file
    // itself. Without a state folder the temporary folder takes the copy, and
    // the rewrite has no journal.
    t.inPlace = true;
    if (!stateFolder.empty()) {
      tempBeside = stateFolder + "/form";
    } else {
      const char* tmp = std::getenv("TMPDIR");
      tempBeside = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/form";
    }
    t.tempBeside = tempBeside.c_str();
  }
  return true;
}

// The path holds no link (the trusted-links walk resolved it). A file that
// could not be looked at (an I/O error, not its absence) is not known.
FileStamp stampOf(const std::string& path) {
  const FileIdentity file = identityOf(path);
  if (!file.exists && errno != ENOENT) return FileStamp{};
  return FileStamp{.known = true, .file = file};
}

std::optional<std::string> resolved(const std::string& name) {
  std::string path;
  const LinkWalk walk = followTrustedLinks(name, path);
  if (walk == LinkWalk::reached) return path;
  errno = walk == LinkWalk::loop ? ELOOP : EACCES;
  return std::nullopt;
}

}  // namespace

FileStamp stampFile(const std::string& name) {
  const std::optional<std::string> path = resolved(name);
  if (!path) return FileStamp{};
  return stampOf(*path);
}

void recordFilesOnDisk(EditorState& state) {
  state.textStamp = stampFile(state.textFileName);
  state.attributeStamp = stampFile(state.attributeFileName);
}

bool formChangedOnDisk(const EditorState& state) {
  auto changed = [](const FileStamp& then, const FileStamp& now) {
    return then.known && now.known && then.file != now.file;
  };
  return changed(state.textStamp, stampFile(state.textFileName)) ||
         changed(state.attributeStamp, stampFile(state.attributeFileName));
}

bool saveForm(EditorState& state, const std::string& textFileName, const std::string& attributeFileName) {
  if (!state.modified) return true;
  state.saveError = 0;
  auto failed = [&state] {
    state.saveError = errno != 0 ? errno : EIO;
    return false;
  };
  if (state.firstLineHead == nullptr) return failed();

  // Each refusal is kept as it is: the second walk would overwrite the first's reason.
  const std::optional<std::string> textFound = resolved(textFileName);
  if (!textFound) return failed();
  const std::optional<std::string> attributesFound = resolved(attributeFileName);
  if (!attributesFound) return failed();
  const std::string textPath = absolutePath(*textFound);
  const std::string attributePath = absolutePath(*attributesFound);

  SaveTarget text;
  SaveTarget attributes;
  text.path = textPath.c_str();
  attributes.path = attributePath.c_str();
  std::string textTempFolder;
  std::string attributeTempFolder;
  const bool ownForm = textFileName == state.textFileName && attributeFileName == state.attributeFileName;
  const bool textIsNew = ownForm && state.textStamp.known && !state.textStamp.file.exists;
  const bool attributesAreNew = ownForm && state.attributeStamp.known && !state.attributeStamp.file.exists;
  const bool needsStateFolder = (!textIsNew && !folderWritable(textPath)) ||
                                (!attributesAreNew && !folderWritable(attributePath));
  const std::string stateFolder = needsStateFolder ? saveStateFolder(true) : std::string();
  if (!describeTarget(text, textPath, textTempFolder, textIsNew, stateFolder) ||
      !describeTarget(attributes, attributePath, attributeTempFolder, attributesAreNew, stateFolder))
    return failed();
  // The attribute file must never be written over the text file.
  if (textPath == attributePath ||
      (text.keepOld && attributes.keepOld && text.old.st_dev == attributes.old.st_dev &&
       text.old.st_ino == attributes.old.st_ino)) {
    errno = EINVAL;
    return failed();
  }

  std::vector<char> textTemp(textPath.size() + textTempFolder.size() + 128);
  std::vector<char> attributeTemp(attributePath.size() + attributeTempFolder.size() + 128);
  text.tempName = textTemp.data();
  text.tempCapacity = textTemp.size();
  attributes.tempName = attributeTemp.data();
  attributes.tempCapacity = attributeTemp.size();

  // The journal lives beside the text file; where a folder of the pair cannot
  // take new files it goes with the copies into the state folder, and only
  // without a state folder is the pair rewritten in place without one.
  std::optional<SaveJournal> journal;
  const std::size_t slash = textPath.rfind('/');
  const std::string formName = textPath.substr(slash + 1);
  if (text.tempBeside == nullptr && attributes.tempBeside == nullptr)
    journal.emplace(folderOf(textPath), formName);
  else if (!stateFolder.empty())
    journal.emplace(stateFolder, formName);

  ProgressMeter meter(state.showProgress, &state, state.charCount, state.progressQuietMilliseconds);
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
  dropSupersededJournals(folderOf(textPath), textPath, attributePath);
  state.modified = false;
  markHistorySaved(state);  // undoing back to this form shows it unmodified
  if (ownForm) {
    state.formIsNew = false;
    state.textStamp = stampOf(textPath);
    state.attributeStamp = stampOf(attributePath);
  }
  return true;
}

}  // namespace kelmet
