// The files of a merge run: opening the input, recognising an output that is the
// input under another spelling, creating a separate output, and the backup run
// that writes the result under the input's own name without ever letting that
// name vanish or hold a half-written file.
#pragma once

#include <string>
#include <sys/types.h>

namespace zorvan {

// Opens the input for reading; -1 when it cannot be opened or is a directory.
int openInput(const std::string& name);

// Whether `name` names an existing file that is the open file `fd` (same device
// and inode), whatever its spelling: another path, a symlink, a hard link.
bool isSameFile(int fd, const std::string& name);

// Whether the open file `fd` and the open file `other` are one regular file.
bool isSameOpenFile(int fd, int other);

// A separate output file, created or emptied. When the run fails, a file that
// the run itself created is removed again.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool create(const std::string& name);
  int fd() const { return fd_; }
  // Closes the file; false when the close reports an error.
  bool close();
  // After a failure: closes and removes the file when this run created it.
  void abandon();

 private:
  std::string name_;
  int fd_ = -1;
  bool created_ = false;
};

// Writing the merged text under the input's own name. The input is linked to
// the backup name (which fails when that name exists); the merged text goes to
// a new file beside the input, which replaces the input's name only when it is
// complete. A failure at any step puts everything back as it was.
class BackupRun {
 public:
  BackupRun() = default;
  ~BackupRun();
  BackupRun(const BackupRun&) = delete;
  BackupRun& operator=(const BackupRun&) = delete;

  // Makes the backup; false (and nothing changed) when it cannot be made.
  bool makeBackup(const std::string& inputName, const std::string& backupName);
  // Creates the new file beside the input, with the input's permissions.
  bool createReplacement(mode_t mode);
  int replacementFd() const { return replacementFd_; }
  // Makes the new file durable and gives it the input's name.
  bool commit();
  // Removes the new file and the backup; the input keeps its name and text.
  void rollback();

 private:
  std::string input_;
  std::string backup_;
  std::string replacement_;
  int replacementFd_ = -1;
  bool linked_ = false;   // the backup is a second name of the input
  bool renamed_ = false;  // the input was renamed to the backup name
  bool done_ = false;
};

}  // namespace zorvan
