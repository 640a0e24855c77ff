// Unnamed and named temporaries, their names and locks, and the sweep of the
// ones that dead runs left (see temporary_files.h).
//
// The lock closes the one gap a sweep could fall into: a run creates its
// named temporary and only then locks it, so a sweep may find it unlocked in
// between and remove it. The run therefore looks, once it holds the lock,
// whether its name still leads to its file, and makes another one if not;
// and a sweep removes a name only while it holds the lock of the file the
// name leads to.
#include "zorvan/temporary_files.h"

#include "zorvan/files.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvan {

namespace {

constexpr char kPrefix[] = ".zorvan-";
constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
constexpr std::size_t kRandomLength = 6;
constexpr int kTries = 100;

bool isLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::string randomTemporaryName() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kRandomLength];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // No random bytes to be had: the clock and the process stand in.
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long mix = static_cast<unsigned long>(now.tv_nsec) * 2654435761u ^ static_cast<unsigned long>(getpid());
    for (unsigned char& byte : bytes) {
      byte = static_cast<unsigned char>(mix);
      mix = mix * 6364136223846793005u + 1442695040888963407u;
      mix ^= mix >> 29;
    }
  }
  std::string name = kPrefix;
  for (unsigned char byte : bytes) name += kLetters[byte % (sizeof kLetters - 1)];
  return name;
}

// Whether `name` in the folder leads to the open file that `opened` describes.
bool nameLeadsTo(int folder, const char* name, const struct stat& opened) {
  struct stat named {};
  return fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(named, opened);
}

// Removes the temporary `name` if its run is gone.
void sweepOne(int folder, const char* name) {
  constexpr int kLook = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = openat(folder, name, O_RDONLY | kLook);
  // A temporary of mode 0200 can only be opened for writing (which changes
  // nothing in it).
  if (fd < 0 && errno == EACCES) fd = openat(folder, name, O_WRONLY | kLook);
  if (fd < 0) return;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      nameLeadsTo(folder, name, info))
    unlinkat(folder, name, 0);
  close(fd);
}

}  // namespace

bool isTemporaryName(const std::string& name) {
  if (name.size() != kPrefixLength + kRandomLength || name.compare(0, kPrefixLength, kPrefix) != 0) return false;
  for (std::size_t i = kPrefixLength; i < name.size(); ++i)
    if (!isLetterOrDigit(name[i])) return false;
  return true;
}

void sweepStaleTemporaries(int folder) {
  const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* entries = fdopendir(fd);
  if (entries == nullptr) {
    close(fd);
    return;
  }
  while (const dirent* entry = readdir(entries)) {
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
    if (isTemporaryName(entry->d_name)) sweepOne(folder, entry->d_name);
  }
  closedir(entries);
}

int createNamedTemporary(int folder, std::string& name) {
  for (int attempt = 0; attempt < kTries; ++attempt) {
    name = randomTemporaryName();
    const int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    // A sweep that holds the lock is about to remove the name; one that took
    // it before this lock has removed it: then another name.
    struct stat opened {};
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &opened) == 0 && nameLeadsTo(folder, name.c_str(), opened))
      return fd;
    close(fd);
  }
  name.clear();
  errno = EEXIST;
  return -1;
}

int createUnnamedFile(int folder) {
  // Linking an unnamed file needs /proc, or the right to link through a
  // descriptor alone (root's).
  if (geteuid() != 0 && access("/proc/self/fd", X_OK) != 0) {
    errno = EOPNOTSUPP;
    return -1;
  }
  const int fd = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) flock(fd, LOCK_EX | LOCK_NB);  // nobody else can reach it yet
  return fd;
}

bool unnamedUnsupported(int error) {
  // EISDIR: a kernel that does not know O_TMPFILE opens the folder itself.
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

int linkUnnamed(int fd, int folder, const std::string& name) {
  char path[40];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, path, folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return -1;
  // No /proc: through the descriptor itself, which root may do.
  return linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH);
}

bool nameUnnamed(int fd, int folder, std::string& name) {
  for (int attempt = 0; attempt < kTries; ++attempt) {
    name = randomTemporaryName();
    if (linkUnnamed(fd, folder, name) == 0) return true;
    if (errno != EEXIST) break;
  }
  name.clear();
  return false;
}

}  // namespace zorvan
