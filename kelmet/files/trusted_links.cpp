// Link resolution under the protected-symlinks rule (see trusted_links.h). The
// path is walked one component at a time, so that a link met anywhere on the way
// (a planted link to a folder as much as one to the file) is judged by the rule
// before it is followed; the walk's result names the same file with no link left
// in it.
#include "kelmet/files/trusted_links.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <vector>

namespace kelmet {

namespace {

constexpr int kMostLinks = 40;

// The kernel's rule: a link in a folder that is both sticky and world-writable is
// followed only when its owner is the follower or the folder's owner. The folder
// is named by a path the walk has already freed of links.
bool linkTrusted(const std::string& folder, const struct stat& link) {
  struct stat st {};
  if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return false;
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

}  // namespace

LinkWalk followTrustedLinks(const std::string& name, std::string& path) {
  path = name;
  if (name.empty()) return LinkWalk::reached;
  // `walked` holds the components resolved so far (no links among them); `rest`
  // what is still to walk, which grows by a link's target when one is followed.
  std::string walked = name[0] == '/' ? "/" : "";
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
      continue;
    }
    const std::string candidate = joined(walked, component);
    struct stat st {};
    if (::lstat(candidate.c_str(), &st) != 0) {
      // Nothing (or nothing reachable) there: the path is left as it goes on, and
      // whoever opens it meets the same reason the walk did.
      path = candidate + std::string(rest);
      return LinkWalk::reached;
    }
    if (!S_ISLNK(st.st_mode)) {
      if (!S_ISDIR(st.st_mode) && !rest.empty()) {
        // A file with more after it: the open meets "Not a directory" as it would.
        path = candidate + std::string(rest);
        return LinkWalk::reached;
      }
      walked = candidate;
      continue;
    }
    if (!linkTrusted(walked, st)) return LinkWalk::untrusted;
    if (++hops > kMostLinks) return LinkWalk::loop;
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(candidate.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return LinkWalk::failed;
    // A target that starts with "/" is walked from the root, any other from the
    // link's own folder; the components after the link follow it.
    std::string next(target.data(), static_cast<std::size_t>(n));
    if (next[0] == '/') walked = "/";
    pending = next + std::string(rest);  // rest is empty or starts with "/"
    rest = pending;
  }
  path = walked.empty() ? "." : walked;
  if (wantsFolder && path.back() != '/') path += '/';
  return LinkWalk::reached;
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
