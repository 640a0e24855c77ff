// The write-permission rule for a form's files.
#include "kelmet/files/write_rights.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kelmet {

bool userMayWrite(const std::string& path, const struct stat& st) {
  if (::geteuid() == 0) {
    if ((st.st_mode & 0222) != 0) return true;
    errno = EACCES;
    return false;
  }
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace kelmet
