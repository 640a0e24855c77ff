// File operations of a merge run, all checked, each failure with its reason.
#include "zorvan/files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zorvan {

namespace {

// The directory part of a name, "/" included; empty for a name in the current
// directory.
std::string directoryOf(const std::string& name) {
  std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// The directory (device and inode) and last component of the entry a name
// reaches after every symbolic link.
struct EntryIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  std::string component;
};

bool identifyEntry(const std::string& name, EntryIdentity& entry) {
  char resolved[PATH_MAX];
  if (realpath(name.c_str(), resolved) == nullptr) return false;
  std::string path = resolved;
  std::size_t slash = path.rfind('/');
  std::string directory = slash == 0 ? std::string("/") : path.substr(0, slash);
  struct stat info {};
  if (stat(directory.c_str(), &info) != 0) return false;
  entry.device = info.st_dev;
  entry.inode = info.st_ino;
  entry.component = path.substr(slash + 1);
  return true;
}

// Flushes a directory's entries to the disk, so that a rename in it lasts.
void syncDirectory(const std::string& directory) {
  int fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Flushes a closed file, named, to the disk (Linux flushes through a
// descriptor open for reading too); false with the system error.
bool flushFile(const std::string& name, int& error) {
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    error = errno;
    return false;
  }
  const bool ok = fsync(fd) == 0;
  error = errno;
  close(fd);
  return ok;
}

// The permission bits a newly created file gets under the current umask.
mode_t newFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::string systemError(int error) { return error != 0 ? std::strerror(error) : "unknown error"; }

std::string describeFailure(const std::string& name, int error) { return name + ": " + systemError(error); }

int openInput(const std::string& name, std::string& why) {
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    why = describeFailure(name, errno);
    return -1;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    why = describeFailure(name, S_ISDIR(info.st_mode) ? EISDIR : errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

bool isSameOpenFile(int fd, int other) {
  struct stat one {}, two {};
  if (fstat(fd, &one) != 0 || fstat(other, &two) != 0) return false;
  return S_ISREG(one.st_mode) && one.st_dev == two.st_dev && one.st_ino == two.st_ino;
}

OutputRelation relateNames(const std::string& input, const std::string& output, std::string& why) {
  struct stat in {}, out {};
  // Only an output that does not exist is told apart without an answer: a name
  // that could not be looked at might be the input itself.
  if (stat(input.c_str(), &in) != 0) {
    why = describeFailure(input, errno);
    return OutputRelation::unknown;
  }
  if (stat(output.c_str(), &out) != 0) {
    if (errno == ENOENT) return OutputRelation::separate;
    why = describeFailure(output, errno);
    return OutputRelation::unknown;
  }
  if (in.st_dev != out.st_dev || in.st_ino != out.st_ino) return OutputRelation::separate;
  EntryIdentity one, two;
  if (!identifyEntry(input, one)) {
    why = describeFailure(input, errno);
    return OutputRelation::unknown;
  }
  if (!identifyEntry(output, two)) {
    why = describeFailure(output, errno);
    return OutputRelation::unknown;
  }
  const bool same = one.device == two.device && one.inode == two.inode && one.component == two.component;
  return same ? OutputRelation::sameEntry : OutputRelation::hardLink;
}

std::string resolvedName(const std::string& name, std::string& why) {
  struct stat info {};
  if (lstat(name.c_str(), &info) != 0) {
    why = describeFailure(name, errno);
    return {};
  }
  if (!S_ISLNK(info.st_mode)) return name;
  char resolved[PATH_MAX];
  if (realpath(name.c_str(), resolved) == nullptr) {
    why = describeFailure(name, errno);
    return {};
  }
  return resolved;
}

ReplacementFile::~ReplacementFile() { abandon(); }

bool ReplacementFile::create(const std::string& target, const struct stat* replaced, std::string& why) {
  target_ = target;
  std::string pattern = directoryOf(target) + ".zorvan-XXXXXX";
  fd_ = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) {
    error_ = errno;
    why = describeFailure(target, errno);
    return false;
  }
  temporary_ = pattern;
  replaces_ = replaced != nullptr;
  mode_t mode = newFileMode();
  if (replaced != nullptr) {
    mode = replaced->st_mode & 07777;
    // Owner and group as far as the program may set them (root: both; the
    // owner: a group of their own); otherwise the new file stays the user's.
    if ((replaced->st_uid != geteuid() || replaced->st_gid != getegid()) &&
        fchown(fd_, replaced->st_uid, replaced->st_gid) != 0) {
      if (fchown(fd_, static_cast<uid_t>(-1), replaced->st_gid) != 0) {
        // Neither can be given: the file keeps the user's owner and group.
      }
    }
  }
  if (fchmod(fd_, mode) != 0) {
    error_ = errno;
    why = describeFailure(temporary_, errno);
    abandon();
    return false;
  }
  return true;
}

bool ReplacementFile::commit(std::string& why) {
  // A new name first tries to stay new, with no flush; a target that exists
  // after all (made while the run lasted) is replaced as an existing one is.
  bool flush = replaces_;
  bool ok = true;
  int error = 0;
  if (flush && fsync(fd_) != 0) {
    ok = false;
    error = errno;
  }
  if (::close(fd_) != 0 && ok) {
    ok = false;
    error = errno;
  }
  fd_ = -1;
  if (ok && !flush) {
    if (renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0) {
      temporary_.clear();
      return true;
    }
    flush = true;
    if (errno == EEXIST || errno == EINVAL || errno == ENOSYS) {
      // Replaced after all, or a file system that cannot rename without
      // replacing: the file is flushed, then renamed as below.
      if (!flushFile(temporary_, error)) ok = false;
    } else {
      ok = false;
      error = errno;
    }
  }
  if (ok && rename(temporary_.c_str(), target_.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    why = describeFailure(target_, error);
    abandon();
    return false;
  }
  temporary_.clear();
  if (flush) syncDirectory(directoryOf(target_));
  return true;
}

void ReplacementFile::abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

bool OutputFile::open(const std::string& name, bool mustReplace, std::string& why) {
  name_ = name;
  struct stat info {};
  if (stat(name.c_str(), &info) != 0) {
    if (errno != ENOENT) {
      why = describeFailure(name, errno);
      return false;
    }
    struct stat link {};
    if (lstat(name.c_str(), &link) == 0) {
      why = name + ": a symbolic link to a missing file";
      return false;
    }
    return replacement_.create(name, nullptr, why);
  }
  if (S_ISDIR(info.st_mode)) {
    why = describeFailure(name, EISDIR);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    // A device, a FIFO, a terminal: nothing to replace, written as it is.
    direct_ = ::open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (direct_ < 0) why = describeFailure(name, errno);
    return direct_ >= 0;
  }
  // A file the user may not write is not replaced behind its back.
  if (faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0) {
    why = describeFailure(name, errno);
    return false;
  }
  std::string target = resolvedName(name, why);
  if (target.empty()) return false;
  if (replacement_.create(target, &info, why)) return true;
  const int error = replacement_.error();
  if (mustReplace || (error != EACCES && error != EPERM)) return false;
  // A writable file in a folder the user may not write: written in place,
  // the only way left.
  direct_ = ::open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (direct_ < 0) return false;
  why.clear();
  return true;
}

bool OutputFile::finish(std::string& why) {
  if (direct_ < 0) return replacement_.commit(why);
  int fd = direct_;
  direct_ = -1;
  if (::close(fd) != 0) {
    why = describeFailure(name_, errno);
    return false;
  }
  return true;
}

void OutputFile::abandon() {
  if (direct_ >= 0) ::close(direct_);
  direct_ = -1;
  replacement_.abandon();
}

OutputFile::~OutputFile() {
  if (direct_ >= 0) ::close(direct_);
}

BackupRun::~BackupRun() {
  if (!done_) rollback();
}

bool BackupRun::makeBackup(const std::string& inputName, const std::string& backupName, std::string& why) {
  input_ = inputName;
  backup_ = backupName;
  if (link(inputName.c_str(), backupName.c_str()) == 0) {
    linked_ = true;
    // The backup name lasts before the merged text takes the input's name,
    // so that no crash can leave the original text without a name.
    syncDirectory(directoryOf(backupName));
    return true;
  }
  // A file system without hard links: rename, but never over an existing file.
  if (errno != EEXIST &&
      renameat2(AT_FDCWD, inputName.c_str(), AT_FDCWD, backupName.c_str(), RENAME_NOREPLACE) == 0) {
    renamed_ = true;
    return true;
  }
  why = errno == EEXIST ? backupName + " already exists" : describeFailure(backupName, errno);
  return false;
}

bool BackupRun::createReplacement(const struct stat& input, std::string& why) {
  return replacement_.create(input_, &input, why);
}

bool BackupRun::commit(std::string& why) {
  if (!replacement_.commit(why)) return false;
  done_ = true;
  return true;
}

void BackupRun::rollback() {
  done_ = true;
  replacement_.abandon();
  if (linked_) unlink(backup_.c_str());
  if (renamed_) renameat2(AT_FDCWD, backup_.c_str(), AT_FDCWD, input_.c_str(), RENAME_NOREPLACE);
  linked_ = renamed_ = false;
}

}  // namespace zorvan
