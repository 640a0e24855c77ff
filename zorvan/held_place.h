// Where a name leads, held open: the folder that holds its last component,
// reached one component at a time with every symbolic link on the way
// followed under the links rule, and kept open so that every later step of a
// run (the checks, the new file, the backup, the rename, the flush) happens in
// that very folder. Someone who swaps a folder of the path for a link while
// the run lasts can then no longer send its writes anywhere else.
//
// The links rule is the kernel's protected-symlinks rule, applied here since
// the walk follows every link itself: a link in a folder that is sticky and
// world-writable (such as /tmp) is followed only when it belongs to the user
// or to the folder's owner, so that another user cannot plant a link under an
// output's name, or one component up, and have the run write through it.
#pragma once

#include <string>
#include <sys/stat.h>

namespace zorvan {

class HeldPlace {
 public:
  HeldPlace() = default;
  ~HeldPlace();
  HeldPlace(HeldPlace&& other) noexcept;
  HeldPlace& operator=(HeldPlace&& other) noexcept;
  HeldPlace(const HeldPlace&) = delete;
  HeldPlace& operator=(const HeldPlace&) = delete;

  // Reaches `name`; false, with the reason ("NAME: cause"), when a folder on
  // the way cannot be reached or a link on it is not followed.
  bool reach(const std::string& name, std::string& why);

  // The folder, open as O_PATH (for the *at calls).
  int folder() const { return folder_; }
  // The last component: never a link, and it need not exist. Empty when the
  // name is a folder itself ("dir/", "..").
  const std::string& leaf() const { return leaf_; }
  // Whether the name's last component was a link (which the walk followed).
  bool throughLink() const { return throughLink_; }
  // A name in the folder as messages show it: the path the walk took, free
  // of links, relative where the name was.
  std::string shown(const std::string& component) const;

  // The leaf's status, the leaf itself if it is a link (fstatat without
  // following); false with errno set.
  bool leafStatus(struct stat& info) const;

 private:
  int folder_ = -1;
  std::string leaf_;
  std::string walked_;  // the folder's path as the walk took it
  bool throughLink_ = false;
};

// Flushes the folder's entries to the disk, so that a rename or link in it
// lasts; does nothing where the folder cannot be opened for it.
void syncFolder(int folder);

// The words for a link the rule does not follow.
inline constexpr const char* kUntrustedLink =
    "a symbolic link in a shared folder that belongs to another user (not followed)";

}  // namespace zorvan
