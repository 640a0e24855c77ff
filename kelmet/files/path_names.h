// The parts of a path name that the file code takes apart.
#pragma once

#include <string>

namespace kelmet {

// The folder a path names a file in: "." for a bare name, "/" for a file at the root.
inline std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace kelmet
