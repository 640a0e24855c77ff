// File descriptors by the role they play, so that two of different roles cannot
// change places in a call (a copy's source and its target, a folder and a file):
// each role is a small type of its own around the number. And the folder a file
// lives in, held open, with the file's name inside it: every change a save makes
// goes through the held folder, so that a folder on the path that is swapped for
// a link meanwhile cannot redirect it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace kelmet {

// A descriptor in one role; it owns nothing.
template <class Role>
class Descriptor {
 public:
  constexpr Descriptor() = default;
  constexpr explicit Descriptor(int fd) : fd_(fd) {}
  constexpr int get() const { return fd_; }
  constexpr bool valid() const { return fd_ >= 0; }
  friend constexpr bool operator==(Descriptor, Descriptor) = default;

 private:
  int fd_ = -1;
};

struct FolderRole;
struct SourceRole;
struct TargetRole;
// A folder (opened with O_PATH | O_DIRECTORY): names are looked up in it.
using FolderFd = Descriptor<FolderRole>;
// A file that is read from: a copy's source.
using SourceFd = Descriptor<SourceRole>;
// A file that is written: a copy's target.
using TargetFd = Descriptor<TargetRole>;

// An open folder, closed when this goes.
class HeldFolder {
 public:
  HeldFolder() = default;
  explicit HeldFolder(int fd) : fd_(fd) {}
  HeldFolder(HeldFolder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  HeldFolder& operator=(HeldFolder&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  ~HeldFolder() { reset(); }

  FolderFd fd() const { return FolderFd(fd_); }
  bool valid() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // A second descriptor of the same folder (invalid when none can be had).
  HeldFolder duplicate() const { return HeldFolder(fd_ >= 0 ? ::fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1); }

 private:
  int fd_ = -1;
};

// Where a file lives: its folder held open, its name there (never a link the
// walk could follow), and the name of the same file without links, for messages
// and for the records a later start reads.
struct FilePlace {
  HeldFolder folder;
  std::string name;
  std::string path;
  bool valid() const { return folder.valid() && !name.empty(); }
};

}  // namespace kelmet
