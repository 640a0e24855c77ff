// File operations of a merge run, all checked, each failure with its reason,
// all of them in the folders the run reached when it began.
#include "zorvan/files.h"

#include "zorvan/temporary_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zorvan {

namespace {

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
  return S_ISREG(one.st_mode) && sameFile(one, two);
}

OutputRelation relateNames(const HeldPlace& input, const HeldPlace& output, std::string& why) {
  struct stat in {}, out {};
  // A place not reached, or a name that is not there, is told apart (opening it
  // says why later); a name that could not be looked at might be the input
  // itself, so the run has no answer.
  auto unknown = [&](const HeldPlace& place) {
    why = describeFailure(place.shown(place.leaf()), errno);
    return OutputRelation::unknown;
  };
  if (input.folder() < 0 || output.folder() < 0) return OutputRelation::separate;
  if (!input.leafStatus(in)) return errno == ENOENT ? OutputRelation::separate : unknown(input);
  if (!output.leafStatus(out)) return errno == ENOENT ? OutputRelation::separate : unknown(output);
  if (!sameFile(in, out)) return OutputRelation::separate;
  struct stat inFolder {}, outFolder {};
  if (fstat(input.folder(), &inFolder) != 0) return unknown(input);
  if (fstat(output.folder(), &outFolder) != 0) return unknown(output);
  const bool same = sameFile(inFolder, outFolder) && input.leaf() == output.leaf();
  return same ? OutputRelation::sameEntry : OutputRelation::hardLink;
}

ReplacementFile::~ReplacementFile() { abandon(); }

bool ReplacementFile::create(const HeldPlace& place, const struct stat* replaced, std::string& why,
                             bool mayBeUnnamed) {
  folder_ = place.folder();
  target_ = place.leaf();
  shown_ = place.shown(target_);
  fd_ = mayBeUnnamed ? createUnnamedFile(folder_) : -1;
  unnamed_ = fd_ >= 0;
  if (!unnamed_ && (!mayBeUnnamed || unnamedUnsupported(errno))) fd_ = createNamedTemporary(folder_, temporary_);
  if (fd_ < 0) {
    error_ = errno;
    why = describeFailure(shown_, errno);
    return false;
  }
  replaces_ = replaced != nullptr;
  // Whatever dead runs left here goes, where a run of this kind can leave
  // something: a named temporary, or an unnamed file named for a moment to
  // replace another. A new file that replaces nothing (one process per small
  // file, in a growing folder) does not read the folder for it.
  if (!unnamed_ || replaces_) sweepStaleTemporaries(folder_);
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
    why = describeFailure(shown_, errno);
    abandon();
    return false;
  }
  return true;
}

// The file stays open, and so locked, until it has its name: no sweep can
// take its temporary name away in between.
bool ReplacementFile::commit(std::string& why) {
  // A new name first tries to stay new, with no flush; a target that exists
  // after all (made while the run lasted) is replaced as an existing one is.
  bool flush = replaces_;
  if (flush && fsync(fd_) != 0) return fail(errno, why);
  // A file system that keeps write errors for the close reports them to the
  // close of any descriptor of the file: one of a copy, the lock kept.
  const int check = dup(fd_);
  if (check < 0 || close(check) != 0) return fail(errno, why);
  if (!flush) {
    const int placed = unnamed_ ? linkUnnamed(fd_, folder_, target_)
                                : renameat2(folder_, temporary_.c_str(), folder_, target_.c_str(), RENAME_NOREPLACE);
    if (placed == 0) {
      temporary_.clear();
      closeFile();
      return true;
    }
    // Replaced after all, or a file system that cannot rename without
    // replacing: the file is flushed, then renamed as below.
    const bool exists = errno == EEXIST || (!unnamed_ && (errno == EINVAL || errno == ENOSYS));
    if (!exists) return fail(errno, why);
    flush = true;
    if (fsync(fd_) != 0) return fail(errno, why);
  }
  if (unnamed_ && !nameUnnamed(fd_, folder_, temporary_)) return fail(errno, why);
  if (renameat(folder_, temporary_.c_str(), folder_, target_.c_str()) != 0) return fail(errno, why);
  temporary_.clear();
  closeFile();
  syncFolder(folder_);
  return true;
}

bool ReplacementFile::fail(int error, std::string& why) {
  why = describeFailure(shown_, error);
  abandon();
  return false;
}

void ReplacementFile::closeFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void ReplacementFile::abandon() {
  // The name goes before the lock.
  if (!temporary_.empty()) unlinkat(folder_, temporary_.c_str(), 0);
  temporary_.clear();
  closeFile();
}

bool OutputFile::open(const HeldPlace& place, const std::string& name, bool mustReplace, std::string& why) {
  name_ = name;
  if (place.leaf().empty()) {
    why = describeFailure(name, EISDIR);
    return false;
  }
  struct stat info {};
  if (!place.leafStatus(info)) {
    if (errno != ENOENT) {
      why = describeFailure(name, errno);
      return false;
    }
    if (place.throughLink()) {
      why = name + ": a symbolic link to a missing file";
      return false;
    }
    return replacement_.create(place, nullptr, why);
  }
  if (S_ISDIR(info.st_mode)) {
    why = describeFailure(name, EISDIR);
    return false;
  }
  const int folder = place.folder();
  const char* leaf = place.leaf().c_str();
  if (!S_ISREG(info.st_mode)) {
    // A device, a FIFO, a terminal: nothing to replace, written as it is.
    direct_ = openat(folder, leaf, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (direct_ < 0) why = describeFailure(name, errno);
    return direct_ >= 0;
  }
  // A file the user may not write is not replaced behind its back.
  if (faccessat(folder, leaf, W_OK, AT_EACCESS) != 0) {
    why = describeFailure(name, errno);
    return false;
  }
  if (replacement_.create(place, &info, why)) return true;
  const int error = replacement_.error();
  if (mustReplace || (error != EACCES && error != EPERM)) return false;
  // A writable file in a folder the user may not write: written in place,
  // the only way left.
  direct_ = openat(folder, leaf, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (direct_ < 0) return false;
  why.clear();
  return true;
}

RunLeftovers OutputFile::leftovers() const {
  return {replacement_.folder(), replacement_.temporaryName(), "", "", false};
}

bool OutputFile::commit(std::string& why) {
  if (direct_ < 0) return replacement_.commit(why);
  int fd = direct_;
  direct_ = -1;
  if (::close(fd) != 0) {
    why = describeFailure(name_, errno);
    return false;
  }
  return true;
}

void OutputFile::undo() {
  if (direct_ >= 0) ::close(direct_);
  direct_ = -1;
  replacement_.abandon();
}

OutputFile::~OutputFile() {
  if (direct_ >= 0) ::close(direct_);
}

BackupRun::~BackupRun() {
  if (!done_) undo();
}

bool BackupRun::makeBackup(const HeldPlace& place, const std::string& backupName, std::string& why) {
  place_ = &place;
  backup_ = backupName;
  const int folder = place.folder();
  const char* input = place.leaf().c_str();
  if (linkat(folder, input, folder, backupName.c_str(), 0) == 0) {
    linked_ = true;
    // The backup name lasts before the merged text takes the input's name,
    // so that no crash can leave the original text without a name.
    syncFolder(folder);
    return true;
  }
  // A file system without hard links: rename, but never over an existing file.
  if (errno != EEXIST && renameat2(folder, input, folder, backupName.c_str(), RENAME_NOREPLACE) == 0) {
    renamed_ = true;
    return true;
  }
  const std::string shown = place.shown(backupName);
  why = errno == EEXIST ? shown + " already exists" : describeFailure(shown, errno);
  return false;
}

bool BackupRun::createReplacement(const struct stat& input, std::string& why) {
  return replacement_.create(*place_, &input, why);
}

RunLeftovers BackupRun::leftovers() const {
  return {place_->folder(), replacement_.temporaryName(), backup_, place_->leaf(), renamed_};
}

bool BackupRun::commit(std::string& why) {
  if (!replacement_.commit(why)) return false;
  done_ = true;
  return true;
}

void BackupRun::undo() {
  done_ = true;
  replacement_.abandon();
  if (place_ == nullptr) return;
  const int folder = place_->folder();
  if (linked_) unlinkat(folder, backup_.c_str(), 0);
  if (renamed_) renameat2(folder, backup_.c_str(), folder, place_->leaf().c_str(), RENAME_NOREPLACE);
  linked_ = renamed_ = false;
}

}  // namespace zorvan
