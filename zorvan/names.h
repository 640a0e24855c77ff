// File names on the command line: the upper-case copy, the split into directory,
// file name and extension, the backup name and the help file's name.
#pragma once

#include <string>
#include <string_view>

namespace zorvan {

// The name with a-z made A-Z and every other byte unchanged.
std::string upperName(std::string_view name);

struct PathParts {
  std::string directory;  // up to and including the last "/", "\" or ":"
  std::string fileName;   // what follows, up to its first "."
  std::string extension;  // the rest, from that "." on
};

// Splits a name as typed; nothing is cut.
PathParts splitPath(std::string_view name);

// Whether the input's extension, upper-cased and cut to four bytes, is ".BAK":
// such a file is not merged into itself.
bool hasBackupExtension(std::string_view inputName);

// The backup name of an input: its directory as typed, then its file name
// (up to its first ".") upper-cased and whole, then ".bak". A name of eight
// characters or fewer gets the name the DOS rule gave; a longer one is not
// cut, so that two long names that share their first eight characters keep
// backups of their own.
std::string backupName(std::string_view inputName);

// The help file beside the program: the directory of `programPath` (up to its
// last "/", empty when there is none) followed by "zvinfo.inf".
std::string helpFileName(std::string_view programPath);

// The installed help file: ../share/zorvan/zvinfo.inf relative to the
// program's directory.
std::string installedHelpFileName(std::string_view programPath);

inline constexpr std::string_view kHelpFile = "zvinfo.inf";

}  // namespace zorvan
