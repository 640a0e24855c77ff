// The files of a merge run: opening the input, telling how an output name
// relates to the input, the new file that replaces an output only once it is
// complete, and the backup run that writes the result under the input's own
// name without ever letting that name vanish or hold a half-written file.
// Every step that can fail says why in a reason text ("NAME: cause").
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace zorvan {

// The text of the system error `error`.
std::string systemError(int error);

// "NAME: " followed by the text of the system error `error`.
std::string describeFailure(const std::string& name, int error);

// Opens the input for reading; -1, with the reason, when it cannot be opened
// or is a directory.
int openInput(const std::string& name, std::string& why);

// Whether the open file `fd` and the open file `other` are one regular file.
bool isSameOpenFile(int fd, int other);

enum class OutputRelation {
  separate,   // another file, or none yet
  sameEntry,  // the input's own directory entry, however spelled (a symbolic link included)
  hardLink,   // the input's file under another directory entry
  unknown,    // a name could not be looked at: `why` says which and why
};

// How the output name `output` relates to the input name `input`, by the files
// and directory entries they reach.
OutputRelation relateNames(const std::string& input, const std::string& output, std::string& why);

// The name a symbolic link finally reaches (the name itself when it is none);
// empty, with the reason, when it cannot be resolved.
std::string resolvedName(const std::string& name, std::string& why);

// A new hidden file beside the file it is to replace, renamed over it once the
// merged text is complete. It takes the mode of the replaced file and, where
// the program may set them, its owner and group; a file that replaces nothing
// gets the mode a newly created file would get.
//
// The disk is flushed only where a crash could lose something. A file that
// replaces another is flushed before the rename, and its folder after it, so
// that the old file's name never leads to a short or empty file. A file that
// replaces nothing is renamed without a flush: a crash can at worst leave it
// missing or short, and there was nothing under its name to lose; should a
// file of that name appear meanwhile, it is flushed and replaced as any other.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Creates the new file beside `target`; `replaced` describes the file it
  // replaces, or is null when there is none.
  bool create(const std::string& target, const struct stat* replaced, std::string& why);
  int fd() const { return fd_; }
  const std::string& temporaryName() const { return temporary_; }
  // Whether the file replaces one, and so is flushed before its rename.
  bool replaces() const { return replaces_; }
  // The system error of a failed create.
  int error() const { return error_; }
  // Gives the file the target's name, flushing it first where it replaces one.
  bool commit(std::string& why);
  // Closes and removes the new file; the target stays as it was.
  void abandon();

 private:
  std::string target_;
  std::string temporary_;
  int fd_ = -1;
  int error_ = 0;
  bool replaces_ = false;  // the target existed when the file was made
};

// The output of a separate run: a replacement file for a regular file (or for
// a name that does not exist yet), or the file itself, written directly, for
// anything else (a device, a FIFO, a terminal).
class OutputFile {
 public:
  // Prepares the output `name`. `mustReplace` (a hard link of the input) never
  // writes the file itself.
  bool open(const std::string& name, bool mustReplace, std::string& why);
  int fd() const { return direct_ >= 0 ? direct_ : replacement_.fd(); }
  // Whether the output is a new file flushed to the disk once complete.
  bool flushedAtEnd() const { return direct_ < 0 && replacement_.replaces(); }
  // The replacement's name while there is one (for clean-up on a signal).
  const std::string& temporaryName() const { return replacement_.temporaryName(); }
  // Completes the output: closes a direct one, commits a replacement.
  bool finish(std::string& why);
  // After a failure: a replacement is removed, the old output stays.
  void abandon();
  ~OutputFile();

 private:
  std::string name_;
  ReplacementFile replacement_;
  int direct_ = -1;
};

// Writing the merged text under the input's own name. The input gets a second
// name, its backup (which fails when that name exists); the merged text goes
// to a replacement file, which takes the input's name only when it is
// complete. A failure at any step puts everything back as it was.
class BackupRun {
 public:
  BackupRun() = default;
  ~BackupRun();
  BackupRun(const BackupRun&) = delete;
  BackupRun& operator=(const BackupRun&) = delete;

  // Makes the backup of `inputName` (a regular file, not a symbolic link);
  // false, and nothing changed, when it cannot be made.
  bool makeBackup(const std::string& inputName, const std::string& backupName, std::string& why);
  // Creates the new file beside the input, with the input's mode and owner.
  bool createReplacement(const struct stat& input, std::string& why);
  int replacementFd() const { return replacement_.fd(); }
  const std::string& temporaryName() const { return replacement_.temporaryName(); }
  const std::string& backupName() const { return backup_; }
  // Whether the backup took the input's name away (a file system without hard
  // links): undoing it renames the backup back.
  bool backupRenamed() const { return renamed_; }
  // Makes the new file durable and gives it the input's name.
  bool commit(std::string& why);
  // Removes the new file and the backup; the input keeps its name and text.
  void rollback();

 private:
  std::string input_;
  std::string backup_;
  ReplacementFile replacement_;
  bool linked_ = false;   // the backup is a second name of the input
  bool renamed_ = false;  // the input was renamed to the backup name
  bool done_ = false;
};

}  // namespace zorvan
