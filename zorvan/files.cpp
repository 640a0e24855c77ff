// File operations of a merge run, all checked.
#include "zorvan/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvan {

int openInput(const std::string& name) {
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

bool isSameFile(int fd, const std::string& name) {
  struct stat opened {}, named {};
  if (fstat(fd, &opened) != 0 || stat(name.c_str(), &named) != 0) return false;
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool isSameOpenFile(int fd, int other) {
  struct stat one {}, two {};
  if (fstat(fd, &one) != 0 || fstat(other, &two) != 0) return false;
  return S_ISREG(one.st_mode) && one.st_dev == two.st_dev && one.st_ino == two.st_ino;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool OutputFile::create(const std::string& name) {
  name_ = name;
  fd_ = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ >= 0) {
    created_ = true;
    return true;
  }
  if (errno != EEXIST) return false;
  fd_ = open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  return fd_ >= 0;
}

bool OutputFile::close() {
  int fd = fd_;
  fd_ = -1;
  return ::close(fd) == 0;
}

void OutputFile::abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (created_) unlink(name_.c_str());
}

BackupRun::~BackupRun() {
  if (!done_) rollback();
}

bool BackupRun::makeBackup(const std::string& inputName, const std::string& backupName) {
  input_ = inputName;
  backup_ = backupName;
  if (link(inputName.c_str(), backupName.c_str()) == 0) {
    linked_ = true;
    return true;
  }
  if (errno == EEXIST) return false;
  // A file system without hard links: rename, but never over an existing file.
  if (renameat2(AT_FDCWD, inputName.c_str(), AT_FDCWD, backupName.c_str(), RENAME_NOREPLACE) == 0) {
    renamed_ = true;
    return true;
  }
  return false;
}

bool BackupRun::createReplacement(mode_t mode) {
  std::size_t slash = input_.rfind('/');
  std::string directory = slash == std::string::npos ? std::string() : input_.substr(0, slash + 1);
  std::string pattern = directory + ".zorvan-XXXXXX";
  replacementFd_ = mkostemp(pattern.data(), O_CLOEXEC);
  if (replacementFd_ < 0) return false;
  replacement_ = pattern;
  if (fchmod(replacementFd_, mode & 0777) != 0) return false;
  return true;
}

bool BackupRun::commit() {
  bool ok = fsync(replacementFd_) == 0;
  ok = (::close(replacementFd_) == 0) && ok;
  replacementFd_ = -1;
  if (!ok || rename(replacement_.c_str(), input_.c_str()) != 0) return false;
  replacement_.clear();
  done_ = true;
  return true;
}

void BackupRun::rollback() {
  done_ = true;
  if (replacementFd_ >= 0) ::close(replacementFd_);
  replacementFd_ = -1;
  if (!replacement_.empty()) unlink(replacement_.c_str());
  replacement_.clear();
  if (linked_) unlink(backup_.c_str());
  if (renamed_) renameat2(AT_FDCWD, backup_.c_str(), AT_FDCWD, input_.c_str(), RENAME_NOREPLACE);
  linked_ = renamed_ = false;
}

}  // namespace zorvan
