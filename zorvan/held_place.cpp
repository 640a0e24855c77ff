// The walk to a name's folder (see held_place.h): each component is opened
// without following it (O_PATH | O_NOFOLLOW), and what was opened is what is
// judged and used, so that no component can change between the look and the
// step. A link is read through its own descriptor and its target walked on
// from the link's folder, or from the root.
#include "zorvan/held_place.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

#include "zorvan/files.h"

namespace zorvan {

namespace {

constexpr int kMostLinks = 40;
constexpr int kWalkFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

// The kernel's rule: a link in a folder that is both sticky and world-writable
// is followed only when its owner is the follower or the folder's owner.
bool linkTrusted(int folder, const struct stat& link) {
  struct stat info {};
  if (fstat(folder, &info) != 0) return false;
  const bool shared = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == geteuid() || link.st_uid == info.st_uid;
}

std::string joined(const std::string& folder, std::string_view component) {
  if (folder.empty()) return std::string(component);
  if (folder.back() == '/') return folder + std::string(component);
  return folder + "/" + std::string(component);
}

// The path one step up from a path without links: lexically, since each of
// its components is a real folder whose parent is the component before it.
void stepUp(std::string& walked) {
  if (walked == "/") return;
  const std::size_t slash = walked.rfind('/');
  const std::string_view last =
      slash == std::string::npos ? std::string_view(walked) : std::string_view(walked).substr(slash + 1);
  if (walked.empty() || last == "..") {
    walked = joined(walked, "..");
    return;
  }
  if (slash == std::string::npos) walked.clear();
  else walked.erase(slash == 0 ? 1 : slash);
}

// Takes the first component off `rest` (skipping empty ones from doubled
// slashes); `folderFollows` tells whether a "/" came after it.
std::string_view nextComponent(std::string_view& rest, bool& folderFollows) {
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  const std::size_t slash = rest.find('/');
  const std::string_view component = rest.substr(0, slash);
  rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash);
  folderFollows = !rest.empty();
  // Only slashes left: the component is the last one, and a folder.
  std::size_t more = 0;
  while (more < rest.size() && rest[more] == '/') ++more;
  if (more == rest.size()) rest = {};
  return component;
}

// Replaces the descriptor `fd` holds.
void replaceFd(int& fd, int next) {
  if (fd >= 0) close(fd);
  fd = next;
}

}  // namespace

HeldPlace::~HeldPlace() {
  if (folder_ >= 0) close(folder_);
}

HeldPlace::HeldPlace(HeldPlace&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)),
      leaf_(std::move(other.leaf_)),
      walked_(std::move(other.walked_)),
      throughLink_(other.throughLink_) {}

HeldPlace& HeldPlace::operator=(HeldPlace&& other) noexcept {
  if (this != &other) {
    replaceFd(folder_, std::exchange(other.folder_, -1));
    leaf_ = std::move(other.leaf_);
    walked_ = std::move(other.walked_);
    throughLink_ = other.throughLink_;
  }
  return *this;
}

bool HeldPlace::reach(const std::string& name, std::string& why) {
  replaceFd(folder_, -1);
  leaf_.clear();
  throughLink_ = false;
  auto fail = [&](const std::string& reason) {
    replaceFd(folder_, -1);
    why = name + ": " + reason;
    return false;
  };
  const bool absolute = !name.empty() && name[0] == '/';
  walked_ = absolute ? "/" : "";
  folder_ = open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) return fail(systemError(errno));
  if (name.empty()) return fail(systemError(ENOENT));
  // `rest` is what is still to walk; it grows by a link's target when one is
  // followed.
  std::string pending = name;
  std::string_view rest = pending;
  int hops = 0;
  for (;;) {
    bool folderFollows = false;
    const std::string_view component = nextComponent(rest, folderFollows);
    const bool last = rest.empty();
    if (component.empty() || component == ".") {
      if (last) return true;  // the name is a folder: no leaf
      continue;
    }
    if (component == "..") {
      const int up = openat(folder_, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (up < 0) return fail(systemError(errno));
      replaceFd(folder_, up);
      stepUp(walked_);
      if (last) return true;
      continue;
    }
    const std::string part(component);
    const int next = openat(folder_, part.c_str(), kWalkFlags);
    if (next < 0) {
      // A last component that does not exist yet is the name of a new file.
      if (errno == ENOENT && last && !folderFollows) {
        leaf_ = part;
        return true;
      }
      return fail(systemError(errno));
    }
    struct stat info {};
    if (fstat(next, &info) != 0) {
      const int error = errno;
      close(next);
      return fail(systemError(error));
    }
    if (S_ISLNK(info.st_mode)) {
      if (!linkTrusted(folder_, info)) {
        close(next);
        return fail(kUntrustedLink);
      }
      if (++hops > kMostLinks) {
        close(next);
        return fail(systemError(ELOOP));
      }
      std::vector<char> target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
      const ssize_t length = readlinkat(next, "", target.data(), target.size());
      close(next);
      if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
        return fail("the symbolic link cannot be read");
      std::string followed(target.data(), static_cast<std::size_t>(length));
      if (followed[0] == '/') {
        replaceFd(folder_, open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (folder_ < 0) return fail(systemError(errno));
        walked_ = "/";
      }
      throughLink_ = last;
      // The components after the link follow its target.
      if (folderFollows && last) followed += '/';
      pending = followed + std::string(rest);
      rest = pending;
      continue;
    }
    if (last && !folderFollows) {
      close(next);
      leaf_ = part;
      return true;
    }
    if (!S_ISDIR(info.st_mode)) {
      close(next);
      return fail(systemError(ENOTDIR));
    }
    replaceFd(folder_, next);
    walked_ = joined(walked_, component);
    if (last) return true;
  }
}

std::string HeldPlace::shown(const std::string& component) const { return joined(walked_, component); }

bool HeldPlace::leafStatus(struct stat& info) const {
  if (leaf_.empty()) return fstat(folder_, &info) == 0;
  return fstatat(folder_, leaf_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

void syncFolder(int folder) {
  const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace zorvan
