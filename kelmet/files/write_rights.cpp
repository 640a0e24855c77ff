// The write-permission rule for a form's files.
#include "kelmet/files/write_rights.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kelmet {

bool userMayWrite(FolderFd folder, const char* name, const struct stat& st) {
  if (::geteuid() == 0) {
    if ((st.st_mode & 0222) != 0) return true;
    // No system call has failed on this path, so errno is set by hand.
    errno = EACCES;
    return false;
  }
  // AT_EACCESS checks the effective ids, which a later open uses too.
  return ::faccessat(folder.get(), name, W_OK, AT_EACCESS) == 0;
}

// Making or removing a name needs search permission (X_OK) besides write.
bool folderWritable(FolderFd folder) { return ::faccessat(folder.get(), ".", W_OK | X_OK, AT_EACCESS) == 0; }

}  // namespace kelmet
