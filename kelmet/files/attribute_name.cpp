// The attribute file's name: derived from the text file's name (cut at the last
// dot of its last component; the emergency dump's text half pairs with its
// attribute half), and the file of that name as found on disk, where a pair
// copied from DOS may carry its name in another letter case.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "kelmet/files/form_files.h"
#include "kelmet/files/path_names.h"

namespace kelmet {

namespace {

// The dump's text half KMT1.ABR (or a numbered KMT1-N.ABR): its attribute half
// is KMT2.ABR (KMT2-N.ABR), as the dump wrote it.
std::optional<std::string> dumpAttributeName(std::string_view component) {
  constexpr std::string_view stem = "KMT1";
  constexpr std::string_view suffix = ".ABR";
  if (component.size() < stem.size() + suffix.size() || !component.starts_with(stem) || !component.ends_with(suffix))
    return std::nullopt;
  const std::string_view middle = component.substr(stem.size(), component.size() - stem.size() - suffix.size());
  if (!middle.empty()) {
    if (middle.size() < 2 || middle[0] != '-') return std::nullopt;
    for (char c : middle.substr(1))
      if (c < '0' || c > '9') return std::nullopt;
  }
  return "KMT2" + std::string(middle) + std::string(suffix);
}

// ".kmt", or ".ABR" of the dump's attribute half.
constexpr std::size_t kSuffixLength = 4;

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  return true;
}

std::size_t componentStart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

bool isFolder(int folder, const dirent& entry) {
  if (entry.d_type == DT_DIR) return true;
  if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK) return false;
  struct stat st {};
  return ::fstatat(folder, entry.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string attributeFileNameFor(const std::string& textFileName) {
  const std::size_t start = componentStart(textFileName);
  const std::string_view component = std::string_view(textFileName).substr(start);
  if (const std::optional<std::string> dump = dumpAttributeName(component))
    return textFileName.substr(0, start) + *dump;
  // Leading dots belong to the name (".form" is a hidden file, not a suffix).
  const std::size_t nameStart = component.find_first_not_of('.');
  const std::size_t dot = nameStart == std::string_view::npos ? std::string_view::npos : component.rfind('.');
  const std::size_t cut = dot == std::string_view::npos || dot < nameStart ? component.size() : dot;
  return textFileName.substr(0, start + cut) + ".kmt";
}

std::string findAttributeFile(const std::string& textFileName) {
  std::string exact = attributeFileNameFor(textFileName);
  struct stat st {};
  if (::lstat(exact.c_str(), &st) == 0 || errno != ENOENT) return exact;

  const std::size_t start = componentStart(exact);
  const std::string_view wanted = std::string_view(exact).substr(start);
  const std::string_view textComponent = std::string_view(textFileName).substr(componentStart(textFileName));
  const std::string_view wantedBase = wanted.substr(0, wanted.size() - kSuffixLength);
  std::string capitals(wanted);
  for (char& c : capitals) c = upperAscii(c);

  DIR* folder = ::opendir(folderOf(exact).c_str());
  if (folder == nullptr) return exact;
  std::string capitalsFound;
  std::string sameBase;   // differs from the derived name in its suffix only
  std::string otherBase;  // differs in the letter case of the base name too
  bool twin = false;      // another form whose name differs from this one's in letter case only
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    // The text file itself (A.KMT for A.kmt) is never its own attribute file.
    if (name == textComponent) continue;
    if (!equalIgnoringAsciiCase(name, wanted)) {
      if (!twin) {
        const std::string derived = attributeFileNameFor(std::string(name));
        twin = derived != wanted && equalIgnoringAsciiCase(derived, wanted) && !isFolder(::dirfd(folder), *entry);
      }
      continue;
    }
    if (isFolder(::dirfd(folder), *entry)) continue;
    std::string& slot = name == capitals ? capitalsFound
                        : name.substr(0, wantedBase.size()) == wantedBase ? sameBase
                                                                          : otherBase;
    // Among equal claims the first in byte order, whatever the folder's order.
    if (slot.empty() || name < slot) slot = name;
  }
  ::closedir(folder);
  // ANKETA.KMT may stand for anketa.kmt only while no anketa.txt beside ANKETA.TXT
  // could mean it too: two forms never share one attribute file.
  const bool capitalsUsable = !capitalsFound.empty() && (!twin || capitals.substr(0, wantedBase.size()) == wantedBase);
  std::string found = capitalsUsable ? capitalsFound : !sameBase.empty() ? sameBase : twin ? "" : otherBase;
  return found.empty() ? exact : exact.substr(0, start) + found;
}

}  // namespace kelmet
