// The safe writer of the two form files: the encoded form (form_format.cpp) goes
// through caller-supplied buffers into temporary files beside the targets, is
// flushed to disk, recorded in the journal, and replaces them (rename, exclusive
// create, or a rewrite in place for hard-linked files).
#include "kelmet/files/safe_write.h"

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kelmet/document/editor_state.h"
#include "kelmet/files/block_writer.h"
#include "kelmet/files/form_format.h"
#include "kelmet/files/save_owner.h"

namespace kelmet {

namespace {

bool appendToName(char* out, std::size_t capacity, std::size_t& at, const char* text) {
  for (; *text != '\0'; ++text) {
    if (at + 1 >= capacity) return false;
    out[at++] = *text;
  }
  out[at] = '\0';
  return true;
}

// Gives the temp the old file's owner (where the system allows it) and mode.
bool keepOwnerAndMode(SaveTarget& t) {
  if (::fchown(t.tempFd, t.old.st_uid, t.old.st_gid) != 0) {
    // Not allowed to give the file away: keep at least the group when we may.
    (void)::fchown(t.tempFd, static_cast<uid_t>(-1), t.old.st_gid);
  }
  return ::fchmod(t.tempFd, t.old.st_mode & 07777) == 0;
}

// Before anything is replaced: open the hard-linked target and make sure it can
// take the new size (space on the device, file-size limit), so that the rewrite
// in place does not stop half way for either reason.
bool reserveInPlace(SaveTarget& t) {
  t.targetFd = ::openat(t.folder.get(), t.name, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (t.targetFd < 0) return false;
  struct stat now {};
  if (::fstat(t.targetFd, &now) != 0 || now.st_dev != t.old.st_dev || now.st_ino != t.old.st_ino)
    return false;
  if (t.newSize <= now.st_size) return true;
  t.reserved = true;  // from here on, a failure shrinks the file back to its old size
  // posix_fallocate gives its error as its result and leaves errno alone.
  const int r = ::posix_fallocate(t.targetFd, now.st_size, t.newSize - now.st_size);
  if (r != 0 && r != EOPNOTSUPP && r != EINVAL) {
    errno = r;
    return false;
  }
  // Writing the new last byte (a zero past the old end) checks the size limit too.
  const unsigned char zero = 0;
  return ::pwrite(t.targetFd, &zero, 1, t.newSize - 1) == 1;
}

// Copies the flushed temp over the target's old bytes, cuts it to the new size
// and flushes it. The temp stays until the whole save is done: a journal may
// name it as the copy to finish the rewrite from.
bool rewriteInPlace(SaveTarget& t, unsigned char* buffer, std::size_t size) {
  if (!copyInPlace(SourceFd(t.tempFd), TargetFd(t.targetFd), t.newSize, buffer, size)) return false;
  t.reserved = false;
  const int fd = t.targetFd;
  t.targetFd = -1;
  return ::close(fd) == 0;
}

bool closeTemp(SaveTarget& t) {
  const int fd = t.tempFd;
  t.tempFd = -1;
  return ::close(fd) == 0;
}

// Puts the new file in the target's place.
bool commit(SaveTarget& t, unsigned char* buffer, std::size_t size) {
  if (t.inPlace) {
    if (!rewriteInPlace(t, buffer, size)) return false;
    t.committed = true;
    return true;
  }
  if (!closeTemp(t)) return false;
  if (t.createOnly ? !renameNoReplace(t.tempFolder, t.tempName, t.folder, t.name)
                   : ::renameat(t.tempFolder.get(), t.tempName, t.folder.get(), t.name) != 0)
    return false;
  t.tempNamed = false;
  t.committed = true;
  return true;
}

// A file this save created where none was: taken away again when the other file
// of the pair cannot be created, so that a failed save leaves nothing behind.
void undoCreate(SaveTarget& t) {
  struct stat now {};
  if (!t.createOnly || !t.committed || ::fstatat(t.folder.get(), t.name, &now, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (now.st_dev == t.tempStat.st_dev && now.st_ino == t.tempStat.st_ino) ::unlinkat(t.folder.get(), t.name, 0);
  t.committed = false;
}

void cleanUp(SaveTarget& t) {
  if (t.tempFd >= 0) ::close(t.tempFd);
  t.tempFd = -1;
  if (t.tempNamed) ::unlinkat(t.tempFolder.get(), t.tempName, 0);
  t.tempNamed = false;
  if (t.targetFd >= 0) {
    if (t.reserved) (void)::ftruncate(t.targetFd, t.old.st_size);
    ::close(t.targetFd);
  }
  t.targetFd = -1;
  t.reserved = false;
}

bool fail(SaveTarget& text, SaveTarget& attributes) {
  const int saved = errno;
  cleanUp(text);
  cleanUp(attributes);
  errno = saved;
  return false;
}

// The commit stopped half way: the temps (and the journal, when there is one)
// hold the only complete copy of the new form and stay, so that the next start
// finishes the save.
bool keepForRecovery(SaveTarget& text, SaveTarget& attributes) {
  for (SaveTarget* t : {&text, &attributes}) {
    t->tempNamed = false;
    t->reserved = false;
  }
  return fail(text, attributes);
}

}  // namespace

bool flushToDisk(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool sameFolder(FolderFd a, FolderFd b) {
  struct stat x {};
  struct stat y {};
  return a == b || (::fstat(a.get(), &x) == 0 && ::fstat(b.get(), &y) == 0 && x.st_dev == y.st_dev &&
                    x.st_ino == y.st_ino);
}

bool flushFolder(FolderFd folder) {
  const int fd = ::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = flushToDisk(fd) || errno == EINVAL;  // some file systems cannot flush a folder
  const int error = errno;
  ::close(fd);
  errno = error;
  return ok;
}

bool renameNoReplace(FolderFd fromFolder, const char* from, FolderFd toFolder, const char* to) {
  if (::renameat2(fromFolder.get(), from, toFolder.get(), to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the exclusive rename: a new hard link fails just as
  // surely when the name is taken.
  if (::linkat(fromFolder.get(), from, toFolder.get(), to, 0) != 0) return false;
  ::unlinkat(fromFolder.get(), from, 0);
  return true;
}

bool copyInPlace(SourceFd from, TargetFd to, off_t size, unsigned char* buffer, std::size_t bufferSize) {
  off_t at = 0;
  while (at < size) {
    const ssize_t n = ::pread(from.get(), buffer, bufferSize, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    ssize_t done = 0;
    while (done < n) {
      const ssize_t w = ::pwrite(to.get(), buffer + done, static_cast<std::size_t>(n - done), at + done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
    at += n;
  }
  return ::ftruncate(to.get(), size) == 0 && flushToDisk(to.get());
}

int createTempIn(FolderFd folder, char* tempName, std::size_t capacity, mode_t mode) {
  // ".kelmet-<owner tag>.tmp": the tag tells the start-up whether the process
  // that made it still runs, and its random part keeps the name from being
  // known (and planted) in advance.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::size_t at = 0;
    char tag[kOwnerTagBytes];
    if (!makeOwnerTag(tag, sizeof tag) || !appendToName(tempName, capacity, at, kTemporaryPrefix) ||
        !appendToName(tempName, capacity, at, tag) || !appendToName(tempName, capacity, at, kTemporarySuffix)) {
      errno = ENAMETOOLONG;
      return -1;
    }
    const int fd = ::openat(folder.get(), tempName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST && errno != EINTR) return -1;
  }
  return -1;
}

bool writeFormBytes(FormBytes& form, int textFd, int attributeFd, unsigned char* buffer, std::size_t bufferSize,
                    ProgressMeter* progress, off_t& textSize, off_t& attributeSize) {
  // The attribute file is at most about a third of the text's size.
  const std::size_t attributeBytes = bufferSize / 4 > 0 ? bufferSize / 4 : 1;
  BlockWriter textOut{textFd, buffer, bufferSize - attributeBytes};
  BlockWriter attributeOut{attributeFd, buffer + (bufferSize - attributeBytes), attributeBytes};
  textOut.progress = progress;
  errno = 0;
  const bool made = form.write(textOut, attributeOut);
  if (made) {
    textOut.flush();
    attributeOut.flush();
  }
  // A task's form goes on being read after a write failed: the write's error is the one said.
  if (textOut.failed || attributeOut.failed) errno = textOut.failed ? textOut.error : attributeOut.error;
  if (!made || textOut.failed || attributeOut.failed) return false;
  textSize = textOut.total;
  attributeSize = attributeOut.total;
  return true;
}

namespace {

bool writeTemporaries(FormBytes& form, SaveTarget& text, SaveTarget& attributes, unsigned char* buffer,
                      std::size_t bufferSize, const SaveOptions& options);
bool commitPair(SaveTarget& text, SaveTarget& attributes, unsigned char* buffer, std::size_t bufferSize,
                const SaveOptions& options);


}  // namespace

bool StoreBytes::write(BlockWriter& text, BlockWriter& attributes) {
  encodeForm(state_, text, attributes);
  return true;
}

bool writeFormSafely(const EditorState& state, SaveTarget& text, SaveTarget& attributes,
                     unsigned char* buffer, std::size_t bufferSize, const SaveOptions& options) {
  StoreBytes form(state);
  SaveOptions withHook = options;
  if (withHook.stepHook == nullptr) withHook.stepHook = state.session.testHooks.saveStepHook;
  return writeFormSafely(form, text, attributes, buffer, bufferSize, withHook);
}

bool writeFormSafely(FormBytes& form, SaveTarget& text, SaveTarget& attributes, unsigned char* buffer,
                     std::size_t bufferSize, const SaveOptions& options) {
  return writeTemporaries(form, text, attributes, buffer, bufferSize, options) &&
         commitPair(text, attributes, buffer, bufferSize, options);
}

namespace {

void step(const SaveOptions& options, SaveStep reached) {
  if (options.stepHook != nullptr) options.stepHook(reached);
}

// Both new files, complete, flushed and with the old files' mode and owner, in
// temporaries beside their targets (or in the state folder, for a rewrite in place).
bool writeTemporaries(FormBytes& form, SaveTarget& text, SaveTarget& attributes, unsigned char* buffer,
                      std::size_t bufferSize, const SaveOptions& options) {
  SaveTarget* targets[2] = {&text, &attributes};
  for (SaveTarget* t : targets) {
    // A temp that replaces an old file starts private and is given the old file's
    // mode once written; a new file gets the usual mode under the umask.
    t->tempFd = createTempIn(t->tempFolder, t->tempName, t->tempCapacity, t->keepOld ? 0600 : 0666);
    if (t->tempFd < 0) return fail(text, attributes);
    t->tempNamed = true;
    if (::fstat(t->tempFd, &t->tempStat) != 0) return fail(text, attributes);
  }

  if (!writeFormBytes(form, text.tempFd, attributes.tempFd, buffer, bufferSize, options.progress, text.newSize,
                      attributes.newSize))
    return fail(text, attributes);

  for (SaveTarget* t : targets) {
    if (t->keepOld && !t->inPlace && !keepOwnerAndMode(*t)) return fail(text, attributes);
    if (!flushToDisk(t->tempFd)) return fail(text, attributes);
  }
  step(options, SaveStep::newFilesOnDisk);
  return true;
}

// The journal, then the text file in its place, then the attribute file, then
// the folders flushed and the journal removed (without a journal: the
// attribute file, its folder flushed, then the text file).
bool commitPair(SaveTarget& text, SaveTarget& attributes, unsigned char* buffer, std::size_t bufferSize,
                const SaveOptions& options) {
  SaveTarget* targets[2] = {&text, &attributes};
  CommitRecord* journal = options.journal;
  auto discardAndFail = [&] {
    const int saved = errno;
    if (journal != nullptr) journal->discard();
    errno = saved;
    return fail(text, attributes);
  };
  // Both new files are complete and on the disk: from the moment the journal is
  // written, a crash is finished at the next start instead of leaving a mix.
  if (journal != nullptr && !journal->record(text, attributes)) return fail(text, attributes);
  step(options, SaveStep::journalWritten);
  // Growing a file to be rewritten in place changes it: only once the journal
  // can finish the rewrite after a crash, and has noted that the changes to the
  // file from here on are this save's own.
  const bool anyInPlace = text.inPlace || attributes.inPlace;
  if (anyInPlace && journal != nullptr && !journal->beginRewrite()) return discardAndFail();
  for (SaveTarget* t : targets) {
    if (t->inPlace && !reserveInPlace(*t)) return discardAndFail();
  }

  // With a journal the text file goes first. Without one (the dump) the
  // attribute file does, and its name is on the disk before the text file takes
  // its own: a text file never stands without its attributes, not even after a
  // power cut.
  SaveTarget& first = journal != nullptr ? text : attributes;
  SaveTarget& second = journal != nullptr ? attributes : text;
  auto placed = [&](const SaveTarget& t) {
    step(options, &t == &text ? SaveStep::textInPlace : SaveStep::attributesInPlace);
  };
  if (!commit(first, buffer, bufferSize)) {
    // A rewrite in place may have changed the file (also when only its close
    // failed): the journal and the copy finish it.
    if (first.inPlace) return keepForRecovery(text, attributes);
    return discardAndFail();
  }
  if (journal == nullptr && !first.inPlace && !flushFolder(first.folder)) {
    const int saved = errno;
    undoCreate(first);
    errno = saved;
    return fail(text, attributes);
  }
  placed(first);
  if (!commit(second, buffer, bufferSize)) {
    if (second.createOnly && !second.inPlace && (errno == EEXIST || journal == nullptr)) {
      // The other file appeared meanwhile, or no journal could finish the pair
      // (the dump's): the new pair is not made at all.
      const int saved = errno;
      undoCreate(first);
      errno = saved;
      return discardAndFail();
    }
    return keepForRecovery(text, attributes);
  }
  placed(second);
  // The rewrites in place are flushed: their copies are no longer needed (a
  // journal naming a temp that is gone counts that file as done).
  for (SaveTarget* t : targets) {
    if (t->inPlace) {
      closeTemp(*t);
      ::unlinkat(t->tempFolder.get(), t->tempName, 0);
      t->tempNamed = false;
    }
  }
  // The renamed entries (or, for a rewrite in place, the temporary's removal).
  if (!flushFolder(text.tempFolder)) return false;
  if (!sameFolder(attributes.tempFolder, text.tempFolder) && !flushFolder(attributes.tempFolder)) return false;
  if (journal != nullptr) journal->discard();
  step(options, SaveStep::journalRemoved);
  return true;
}

}  // namespace

}  // namespace kelmet
