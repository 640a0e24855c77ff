// Name handling. Names are used whole; only the file name that makes the backup
// name is upper-cased.
#include "zorvan/names.h"

namespace zorvan {

std::string upperName(std::string_view name) {
  std::string upper(name);
  for (char& byte : upper) {
    // The range test is plain ASCII, so no locale plays a part and the bytes of a UTF-8 multibyte
    // character pass through unchanged.
    if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 'a' + 'A');
  }
  return upper;
}

PathParts splitPath(std::string_view name) {
  std::size_t cut = name.find_last_of("/\\:");
  std::size_t nameStart = cut == std::string_view::npos ? 0 : cut + 1;
  std::string_view rest = name.substr(nameStart);
  // Searching only after the last separator keeps a dot in a directory from counting:
  // "a.d/x.y.asm" gives "a.d/", "x" and ".y.asm".
  std::size_t dot = rest.find('.');
  PathParts parts;
  parts.directory = std::string(name.substr(0, nameStart));
  // Without a dot the count is npos, which takes the whole rest.
  parts.fileName = std::string(rest.substr(0, dot));
  parts.extension = dot == std::string_view::npos ? std::string() : std::string(rest.substr(dot));
  return parts;
}

bool hasBackupExtension(std::string_view inputName) {
  // The cut makes ".bakery" match too; an empty extension stays empty and does not.
  return upperName(splitPath(inputName).extension.substr(0, 4)) == ".BAK";
}

std::string backupName(std::string_view inputName) {
  PathParts parts = splitPath(inputName);
  // "src/prog.v2.asm" becomes "src/PROG.bak".
  return parts.directory + upperName(parts.fileName) + ".bak";
}

namespace {
std::string programDirectory(std::string_view programPath) {
  std::size_t slash = programPath.rfind('/');
  // Keeping the slash lets callers append a name directly.
  return slash == std::string_view::npos ? std::string() : std::string(programPath.substr(0, slash + 1));
}
}  // namespace

std::string helpFileName(std::string_view programPath) {
  return programDirectory(programPath) + std::string(kHelpFile);
}

std::string installedHelpFileName(std::string_view programPath) {
  return programDirectory(programPath) + "../share/zorvan/" + std::string(kHelpFile);
}

}  // namespace zorvan
