// The safe writer of the two form files: the encoded form (form_format.cpp) goes
// through caller-supplied buffers into temporary files beside the targets, is
// flushed to disk, and replaces them (rename, or a rewrite in place for
// hard-linked files).
// It allocates nothing: the out-of-memory dump runs it with a small stack buffer.
#include "kelmet/files/safe_write.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "kelmet/document/editor_state.h"
#include "kelmet/files/block_writer.h"
#include "kelmet/files/form_format.h"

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

bool appendDecimalToName(char* out, std::size_t capacity, std::size_t& at, unsigned long value) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) {
    if (at + 1 >= capacity) return false;
    out[at++] = digits[--n];
  }
  out[at] = '\0';
  return true;
}

bool flushToDisk(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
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
  t.targetFd = ::open(t.path, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (t.targetFd < 0) return false;
  struct stat now {};
  if (::fstat(t.targetFd, &now) != 0 || now.st_dev != t.old.st_dev || now.st_ino != t.old.st_ino)
    return false;
  if (t.newSize <= now.st_size) return true;
  t.reserved = true;  // from here on, a failure shrinks the file back to its old size
  const int r = ::posix_fallocate(t.targetFd, now.st_size, t.newSize - now.st_size);
  if (r != 0 && r != EOPNOTSUPP && r != EINVAL) return false;
  // Writing the new last byte (a zero past the old end) checks the size limit too.
  const unsigned char zero = 0;
  return ::pwrite(t.targetFd, &zero, 1, t.newSize - 1) == 1;
}

// Copies the flushed temp over the target's old bytes, cuts it to the new size
// and flushes it.
bool rewriteInPlace(SaveTarget& t, unsigned char* buffer, std::size_t size) {
  off_t at = 0;
  while (at < t.newSize) {
    const ssize_t n = ::pread(t.tempFd, buffer, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    ssize_t done = 0;
    while (done < n) {
      const ssize_t w = ::pwrite(t.targetFd, buffer + done, static_cast<std::size_t>(n - done), at + done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
    at += n;
  }
  if (::ftruncate(t.targetFd, t.newSize) != 0 || !flushToDisk(t.targetFd)) return false;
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
    closeTemp(t);
    ::unlink(t.tempName);
    t.tempNamed = false;
    return true;
  }
  if (!closeTemp(t)) return false;
  if (::rename(t.tempName, t.path) != 0) return false;
  t.tempNamed = false;
  return true;
}

void cleanUp(SaveTarget& t) {
  if (t.tempFd >= 0) ::close(t.tempFd);
  t.tempFd = -1;
  if (t.tempNamed) ::unlink(t.tempName);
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

// Flushes the directory entry of the renamed file; the temp name's buffer is no
// longer needed and is cut to the directory's name.
bool flushDirectory(SaveTarget& t, const SaveTarget* alreadyFlushed) {
  t.tempName[t.directoryLength] = '\0';
  const char* directory = t.directoryLength == 0 ? "." : t.tempName;
  if (alreadyFlushed != nullptr) {
    const char* other = alreadyFlushed->directoryLength == 0 ? "." : alreadyFlushed->tempName;
    if (std::strcmp(directory, other) == 0) return true;
  }
  const int fd = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = flushToDisk(fd) || errno == EINVAL;  // some file systems cannot flush a directory
  ::close(fd);
  return ok;
}

}  // namespace

int createTempBeside(const char* target, char* tempName, std::size_t capacity, mode_t mode,
                     std::size_t* directoryLength) {
  std::size_t directory = 0;
  for (std::size_t i = 0; target[i] != '\0'; ++i) {
    if (target[i] == '/') directory = i + 1;
  }
  if (directory + 1 > capacity) return -1;
  std::memcpy(tempName, target, directory);
  tempName[directory] = '\0';
  if (directoryLength != nullptr) *directoryLength = directory;
  for (unsigned long attempt = 0; attempt < 1000; ++attempt) {
    std::size_t at = directory;
    if (!appendToName(tempName, capacity, at, ".kelmet-") ||
        !appendDecimalToName(tempName, capacity, at, static_cast<unsigned long>(::getpid())) ||
        !appendToName(tempName, capacity, at, "-") || !appendDecimalToName(tempName, capacity, at, attempt) ||
        !appendToName(tempName, capacity, at, ".tmp")) {
      errno = ENAMETOOLONG;
      return -1;
    }
    const int fd = ::open(tempName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST && errno != EINTR) return -1;
  }
  return -1;
}

namespace {

// While a save runs, a file-size limit (ulimit -f) must fail the write instead of
// killing the editor with the unsaved form in memory: SIGXFSZ is ignored for the
// save's duration and its old handling restored afterwards.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    restore_ = ::sigaction(SIGXFSZ, &ignore, &previous_) == 0;
  }
  ~FileSizeSignalIgnored() {
    if (restore_) ::sigaction(SIGXFSZ, &previous_, nullptr);
  }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction previous_ {};
  bool restore_ = false;
};

bool writeBothFiles(const EditorState& state, SaveTarget& text, SaveTarget& attributes, unsigned char* buffer,
                   std::size_t bufferSize);

}  // namespace

bool writeFormSafely(const EditorState& state, SaveTarget& text, SaveTarget& attributes,
                    unsigned char* buffer, std::size_t bufferSize) {
  FileSizeSignalIgnored guard;
  return writeBothFiles(state, text, attributes, buffer, bufferSize);
}

namespace {

bool writeBothFiles(const EditorState& state, SaveTarget& text, SaveTarget& attributes, unsigned char* buffer,
                   std::size_t bufferSize) {
  SaveTarget* targets[2] = {&text, &attributes};
  for (SaveTarget* t : targets) {
    // A temp that replaces an old file starts private and is given the old file's
    // mode once written; a new file gets the usual mode under the umask.
    t->tempFd = createTempBeside(t->path, t->tempName, t->tempCapacity, t->keepOld ? 0600 : 0666,
                                 &t->directoryLength);
    if (t->tempFd < 0) return fail(text, attributes);
    t->tempNamed = true;
  }

  // The attribute file is at most about a third of the text's size.
  const std::size_t attributeBytes = bufferSize / 4 > 0 ? bufferSize / 4 : 1;
  BlockWriter textOut{text.tempFd, buffer, bufferSize - attributeBytes};
  BlockWriter attributeOut{attributes.tempFd, buffer + (bufferSize - attributeBytes), attributeBytes};
  encodeForm(state, textOut, attributeOut);
  textOut.flush();
  attributeOut.flush();
  if (textOut.failed || attributeOut.failed) return fail(text, attributes);
  text.newSize = textOut.total;
  attributes.newSize = attributeOut.total;

  for (SaveTarget* t : targets) {
    if (t->keepOld && !t->inPlace && !keepOwnerAndMode(*t)) return fail(text, attributes);
    if (!flushToDisk(t->tempFd)) return fail(text, attributes);
  }
  for (SaveTarget* t : targets) {
    if (t->inPlace && !reserveInPlace(*t)) return fail(text, attributes);
  }

  // Text file first, then the attribute file.
  if (!commit(text, buffer, bufferSize)) {
    if (text.inPlace && text.targetFd >= 0) {
      // The rewrite in place stopped half way: the temps hold the only complete
      // copy of the new form, so they stay.
      text.tempNamed = false;
      text.reserved = false;
      attributes.tempNamed = false;
    }
    return fail(text, attributes);
  }
  if (!commit(attributes, buffer, bufferSize)) {
    if (attributes.inPlace && attributes.targetFd >= 0) {
      attributes.tempNamed = false;
      attributes.reserved = false;
    }
    return fail(text, attributes);
  }
  return flushDirectory(text, nullptr) && flushDirectory(attributes, &text);
}

}  // namespace

}  // namespace kelmet
