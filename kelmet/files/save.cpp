// Saving the form (F2, and F2 in the exit prompt): finds the files the two names
// really stand for, then hands them to the safe writer.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <vector>

#include "kelmet/document/editor_state.h"
#include "kelmet/files/form_files.h"
#include "kelmet/files/safe_write.h"

namespace kelmet {

namespace {

constexpr std::size_t kSaveBufferBytes = 1 << 18;
constexpr int kMostLinks = 40;

// Follows symbolic links from name to the file they end at (which need not exist),
// so that the new file is written beside the link's target and the link keeps
// pointing at it. False for a loop of links.
bool followLinks(const std::string& name, std::string& path) {
  path = name;
  for (int hops = 0; hops < kMostLinks; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return false;
    std::string next(target.data(), static_cast<std::size_t>(n));
    if (!next.empty() && next[0] != '/') {
      const std::size_t slash = path.rfind('/');
      if (slash != std::string::npos) next = path.substr(0, slash + 1) + next;
    }
    path = next;
  }
  errno = ELOOP;
  return false;
}

// What is at the target now: nothing (a new file), or a regular file whose mode
// and owner the new one keeps. Anything else (a directory, a device) is not
// replaced by a save.
bool describeTarget(SaveTarget& t) {
  if (::lstat(t.path, &t.old) != 0) return errno == ENOENT;
  if (!S_ISREG(t.old.st_mode)) return false;
  t.keepOld = true;
  t.inPlace = t.old.st_nlink > 1;
  return true;
}

}  // namespace

bool saveForm(EditorState& state, const std::string& textFileName, const std::string& attributeFileName) {
  if (!state.modified) return true;
  if (state.firstLineHead == nullptr) return false;

  std::string textPath;
  std::string attributePath;
  if (!followLinks(textFileName, textPath) || !followLinks(attributeFileName, attributePath)) return false;

  SaveTarget text;
  SaveTarget attributes;
  text.path = textPath.c_str();
  attributes.path = attributePath.c_str();
  if (!describeTarget(text) || !describeTarget(attributes)) return false;
  // The attribute file must never be written over the text file.
  if (textPath == attributePath ||
      (text.keepOld && attributes.keepOld && text.old.st_dev == attributes.old.st_dev &&
       text.old.st_ino == attributes.old.st_ino))
    return false;

  std::vector<char> textTemp(textPath.size() + 64);
  std::vector<char> attributeTemp(attributePath.size() + 64);
  text.tempName = textTemp.data();
  text.tempCapacity = textTemp.size();
  attributes.tempName = attributeTemp.data();
  attributes.tempCapacity = attributeTemp.size();

  // Large blocks when memory allows, a small one of our own otherwise.
  std::unique_ptr<unsigned char[]> large(new (std::nothrow) unsigned char[kSaveBufferBytes]);
  unsigned char small[4096];
  const bool saved = large ? writeFormSafely(state, text, attributes, large.get(), kSaveBufferBytes)
                           : writeFormSafely(state, text, attributes, small, sizeof small);
  if (saved) state.modified = false;
  return saved;
}

}  // namespace kelmet
