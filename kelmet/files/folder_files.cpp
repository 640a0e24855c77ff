// Listing a held folder, looking up a name in it and reading small files of the
// user's own from it.
#include "kelmet/files/folder_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kelmet {

// Everything is looked up relative to the caller's held folder descriptor, which stays open;
// failures show only in the result.
std::vector<std::string> namesIn(FolderFd folder) {
  std::vector<std::string> names;
  // A held folder may be an O_PATH descriptor, which cannot be read, and closedir closes what
  // fdopendir took, hence a descriptor of its own.
  const int fd = ::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (dir == nullptr) {
    if (fd >= 0) ::close(fd);
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  return names;
}

bool nameFree(FolderFd folder, const std::string& name) {
  struct stat st {};
  // Other errors, such as EACCES, count as taken.
  return ::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

std::optional<std::string> readOwnFile(FolderFd folder, const std::string& name, std::size_t mostBytes) {
  // O_NONBLOCK keeps a FIFO from stalling the open; fstat then judges the very file that is read.
  const int fd = ::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      st.st_size > static_cast<off_t>(mostBytes)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // A file that shrank from 200 to 120 bytes after fstat yields 120, without trailing zeros; a
  // read error likewise keeps what came before.
  bytes.resize(got);
  return bytes;
}

}  // namespace kelmet
