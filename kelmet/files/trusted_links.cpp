// Link resolution under the protected-symlinks rule (see trusted_links.h).
#include "kelmet/files/trusted_links.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "kelmet/files/path_names.h"

namespace kelmet {

namespace {

constexpr int kMostLinks = 40;

// The kernel's rule: a link in a folder that is both sticky and world-writable is
// followed only when its owner is the follower or the folder's owner.
bool linkTrusted(const std::string& path, const struct stat& link) {
  struct stat folder {};
  if (::stat(folderOf(path).c_str(), &folder) != 0) return false;
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

}  // namespace

LinkWalk followTrustedLinks(const std::string& name, std::string& path) {
  path = name;
  for (int hops = 0; hops < kMostLinks; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return LinkWalk::reached;
    if (!linkTrusted(path, st)) return LinkWalk::untrusted;
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return LinkWalk::failed;
    std::string next(target.data(), static_cast<std::size_t>(n));
    if (!next.empty() && next[0] != '/') {
      const std::size_t slash = path.rfind('/');
      if (slash != std::string::npos) next = path.substr(0, slash + 1) + next;
    }
    path = next;
  }
  return LinkWalk::loop;
}

const char* linkWalkReason(LinkWalk walk) {
  switch (walk) {
    case LinkWalk::reached: return "";
    case LinkWalk::untrusted:
      return "a symbolic link in a shared folder that belongs to another user (not followed)";
    case LinkWalk::loop: return "Too many levels of symbolic links";
    case LinkWalk::failed: return "the symbolic link cannot be read";
  }
  return "";
}

}  // namespace kelmet
