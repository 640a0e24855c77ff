// Link resolution under the protected-symlinks rule (see trusted_links.h). The
// path is walked one component at a time, each opened relative to the folder
// before it without following a link, so that a link met anywhere on the way (a
// planted link to a folder as much as one to the file) is judged by the rule
// before it is followed, and the folders the walk holds are the ones it judged.
#include "kelmet/files/trusted_links.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

namespace kelmet {

namespace {

constexpr int kMostLinks = 40;
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// The kernel's rule: a link in a folder that is both sticky and world-writable is
// followed only when its owner is the follower or the folder's owner. The folder
// is the one the walk holds.
bool linkTrusted(FolderFd folder, const struct stat& link) {
  struct stat st {};
  if (::fstat(folder.get(), &st) != 0) return false;
  const bool shared = (st.st_mode & S_ISVTX) != 0 && (st.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == ::geteuid() || link.st_uid == st.st_uid;
}

std::string joined(const std::string& folder, std::string_view component) {
  if (folder.empty()) return std::string(component);
  if (folder.back() == '/') return folder + std::string(component);
  return folder + "/" + std::string(component);
}

// The folder one step up from a path without links: lexically, since each of its
// components is a real folder whose parent is the component before it.
void stepUp(std::string& walked) {
  if (walked == "/") return;
  const std::size_t slash = walked.rfind('/');
  const std::string_view last = slash == std::string::npos ? std::string_view(walked)
                                                           : std::string_view(walked).substr(slash + 1);
  if (walked.empty() || last == "..") {
    walked = joined(walked, "..");
    return;
  }
  if (slash == std::string::npos) walked.clear();
  else walked.erase(slash == 0 ? 1 : slash);
}

// Takes the first component off `rest` (skipping empty ones from doubled slashes).
std::string_view nextComponent(std::string_view& rest) {
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  const std::size_t slash = rest.find('/');
  const std::string_view component = rest.substr(0, slash);
  rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash);
  return component;
}

bool onlySlashes(std::string_view rest) { return rest.find_first_not_of('/') == std::string_view::npos; }

// What a walk found: the folder it stands in (held while every component so far
// exists), and for a file walk the file's name in it.
struct Walked {
  LinkWalk walk = LinkWalk::reached;
  HeldFolder folder;
  std::string name;
  std::string path;
};

// The walk itself. With forFile, the last component is the file's name: looked
// up in the folder before it and followed only when it is a link.
Walked walk(const std::string& name, bool forFile) {
  Walked out;
  out.path = name;
  if (name.empty()) {
    errno = ENOENT;
    return out;
  }
  // `walked` holds the components resolved so far (no links among them), `at`
  // that folder open; `rest` what is still to walk, which grows by a link's
  // target when one is followed.
  std::string walked = name[0] == '/' ? "/" : "";
  HeldFolder at(::open(name[0] == '/' ? "/" : ".", kFolderFlags));
  if (!at.valid()) return out;
  std::string pending = name;
  std::string_view rest = pending;
  const bool wantsFolder = name.back() == '/';
  int hops = 0;
  for (;;) {
    const std::string_view component = nextComponent(rest);
    if (component.empty()) break;
    if (component == ".") continue;
    if (component == "..") {
      stepUp(walked);
      at = HeldFolder(::openat(at.fd().get(), "..", kFolderFlags));
      if (!at.valid()) return out;
      continue;
    }
    const std::string candidate = joined(walked, component);
    const bool isFileName = forFile && !wantsFolder && onlySlashes(rest);
    const int fd = ::openat(at.fd().get(), std::string(component).c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
      const int error = errno;
      if (fd >= 0) ::close(fd);
      // Nothing (or nothing reachable) there: the path is left as it goes on, and
      // whoever opens it meets the same reason the walk did.
      out.path = candidate + std::string(rest);
      if (isFileName) {
        out.folder = std::move(at);
        out.name = std::string(component);
      }
      errno = error;
      return out;
    }
    if (!S_ISLNK(st.st_mode)) {
      if (isFileName) {
        ::close(fd);
        out.folder = std::move(at);
        out.name = std::string(component);
        out.path = candidate;
        return out;
      }
      if (!S_ISDIR(st.st_mode)) {
        // A file with more after it: the open meets "Not a directory" as it would.
        ::close(fd);
        out.path = candidate + std::string(rest);
        errno = ENOTDIR;
        return out;
      }
      // O_PATH without O_DIRECTORY: the folder it opened is the one just judged.
      at = HeldFolder(fd);
      walked = candidate;
      continue;
    }
    const bool trusted = linkTrusted(at.fd(), st);
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = trusted ? ::readlinkat(fd, "", target.data(), target.size()) : 0;
    ::close(fd);
    if (!trusted) {
      out.walk = LinkWalk::untrusted;
      return out;
    }
    if (++hops > kMostLinks) {
      out.walk = LinkWalk::loop;
      return out;
    }
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) {
      out.walk = LinkWalk::failed;
      return out;
    }
    // A target that starts with "/" is walked from the root, any other from the
    // link's own folder; the components after the link follow it.
    std::string next(target.data(), static_cast<std::size_t>(n));
    if (next[0] == '/') {
      walked = "/";
      at = HeldFolder(::open("/", kFolderFlags));
      if (!at.valid()) return out;
    }
    pending = next + std::string(rest);  // rest is empty or starts with "/"
    rest = pending;
  }
  out.path = walked.empty() ? "." : walked;
  if (wantsFolder && out.path.back() != '/') out.path += '/';
  out.folder = std::move(at);
  return out;
}

}  // namespace

LinkWalk followTrustedLinks(const std::string& name, std::string& path) {
  Walked found = walk(name, false);
  path = std::move(found.path);
  return found.walk;
}

LinkWalk placeFile(const std::string& name, FilePlace& place) {
  Walked found = walk(name, true);
  const int error = errno;
  place.folder = std::move(found.folder);
  place.name = std::move(found.name);
  place.path = std::move(found.path);
  if (found.walk != LinkWalk::reached) place.folder.reset();
  errno = error;
  return found.walk;
}

LinkWalk openTrustedFolder(const std::string& name, HeldFolder& folder, std::string& path) {
  Walked found = walk(name, false);
  const int error = errno;
  folder = found.walk == LinkWalk::reached ? std::move(found.folder) : HeldFolder();
  path = std::move(found.path);
  errno = error;
  return found.walk;
}

HeldFolder openExactFolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return HeldFolder(::open(".", kFolderFlags));
  const std::string folder = path.substr(0, slash == 0 ? 1 : slash);
  HeldFolder at(::open(folder[0] == '/' ? "/" : ".", kFolderFlags));
  std::string_view rest = folder;
  while (at.valid()) {
    const std::string_view component = nextComponent(rest);
    if (component.empty()) break;
    at = HeldFolder(::openat(at.fd().get(), std::string(component).c_str(), kFolderFlags | O_NOFOLLOW));
  }
  return at;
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
