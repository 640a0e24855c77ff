// The files of a merge run: opening the input, telling how an output name
// relates to the input, the new file that replaces an output only once it is
// complete, and the backup run that writes the result under the input's own
// name without ever letting that name vanish or hold a half-written file.
// Every step happens in the folder its name led to when the run began (a
// HeldPlace), and every step that can fail says why in a reason text
// ("NAME: cause").
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#include "zorvan/held_place.h"
#include "zorvan/interrupts.h"

namespace zorvan {

// The text of the system error `error`.
std::string systemError(int error);

// "NAME: " followed by the text of the system error `error`.
std::string describeFailure(const std::string& name, int error);

// Opens the input for reading; -1, with the reason, when it cannot be opened
// or is a directory.
int openInput(const std::string& name, std::string& why);

// Whether two looks at files saw one file.
inline bool sameFile(const struct stat& one, const struct stat& two) {
  return one.st_dev == two.st_dev && one.st_ino == two.st_ino;
}

// Whether the open file `fd` and the open file `other` are one regular file.
bool isSameOpenFile(int fd, int other);

enum class OutputRelation {
  separate,   // another file, or none yet
  sameEntry,  // the input's own directory entry, however spelled (a symbolic link included)
  hardLink,   // the input's file under another directory entry
  unknown,    // a name could not be looked at: `why` says which and why
};

// How the output's place relates to the input's, by the files and directory
// entries they reach.
OutputRelation relateNames(const HeldPlace& input, const HeldPlace& output, std::string& why);

// What a run has on the disk until it ends: put in place once the pass has
// succeeded, or taken back.
class PendingResult {
 public:
  virtual ~PendingResult() = default;
  // What a signal must remove while the run lasts.
  virtual RunLeftovers leftovers() const = 0;
  // Puts the result in place; false, with the reason, and everything taken
  // back, when it cannot be.
  virtual bool commit(std::string& why) = 0;
  // Takes back everything the run made.
  virtual void undo() = 0;
};

// A new file beside the file it is to replace, given the target's name once
// the merged text is complete: unnamed until then where the file system
// allows, a locked hidden temporary elsewhere (see temporary_files.h). It
// takes the mode of the replaced file and, where the program may set them,
// its owner and group; a file that replaces nothing gets the mode a newly
// created file would get.
//
// The disk is flushed only where a crash could lose something. A file that
// replaces another is flushed before the rename, and its folder after it, so
// that the old file's name never leads to a short or empty file. A file that
// replaces nothing is put in place without a flush: a crash can at worst
// leave it missing or short, and there was nothing under its name to lose;
// should a file of that name appear meanwhile, it is flushed and replaced as
// any other.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Creates the new file beside the place's leaf (the place must outlive
  // it); `replaced` describes the file it replaces, or is null when there is
  // none. `mayBeUnnamed` false makes it a named temporary even where an
  // unnamed file could be had.
  bool create(const HeldPlace& place, const struct stat* replaced, std::string& why, bool mayBeUnnamed = true);
  int fd() const { return fd_; }
  // The temporary's name in the folder while it has one (none while an
  // unnamed file is written).
  const std::string& temporaryName() const { return temporary_; }
  int folder() const { return folder_; }
  // Whether the file replaces one, and so is flushed before its rename.
  bool replaces() const { return replaces_; }
  // The system error of a failed create.
  int error() const { return error_; }
  // Gives the file the target's name, flushing it first where it replaces one.
  bool commit(std::string& why);
  // Closes and removes the new file; the target stays as it was.
  void abandon();

 private:
  bool fail(int error, std::string& why);
  void closeFile();

  int folder_ = -1;  // the place's, not owned
  std::string target_;
  std::string shown_;  // the target as messages name it
  std::string temporary_;
  int fd_ = -1;
  int error_ = 0;
  bool replaces_ = false;  // the target existed when the file was made
  bool unnamed_ = false;
};

// The output of a separate run: a replacement file for a regular file (or for
// a name that does not exist yet), or the file itself, written directly, for
// anything else (a device, a FIFO, a terminal).
class OutputFile final : public PendingResult {
 public:
  // Prepares the output `name`, reached as `place` (which must outlive it).
  // `mustReplace` (a hard link of the input) never writes the file itself.
  bool open(const HeldPlace& place, const std::string& name, bool mustReplace, std::string& why);
  int fd() const { return direct_ >= 0 ? direct_ : replacement_.fd(); }
  // Whether the output is a new file flushed to the disk once complete.
  bool flushedAtEnd() const { return direct_ < 0 && replacement_.replaces(); }
  RunLeftovers leftovers() const override;
  // Completes the output: closes a direct one, commits a replacement.
  bool commit(std::string& why) override;
  // After a failure: a replacement is removed, the old output stays.
  void undo() override;
  ~OutputFile() override;

 private:
  std::string name_;
  ReplacementFile replacement_;
  int direct_ = -1;
};

// Writing the merged text under the input's own name. The input gets a second
// name, its backup (which fails when that name exists); the merged text goes
// to a replacement file, which takes the input's name only when it is
// complete. A failure at any step puts everything back as it was.
class BackupRun final : public PendingResult {
 public:
  BackupRun() = default;
  ~BackupRun() override;
  BackupRun(const BackupRun&) = delete;
  BackupRun& operator=(const BackupRun&) = delete;

  // Makes the backup `backupName` (a name in the place's folder) of the
  // place's leaf (a regular file); false, and nothing changed, when it cannot
  // be made. The place must outlive the run.
  bool makeBackup(const HeldPlace& place, const std::string& backupName, std::string& why);
  // Creates the new file beside the input, with the input's mode and owner.
  bool createReplacement(const struct stat& input, std::string& why);
  int replacementFd() const { return replacement_.fd(); }
  RunLeftovers leftovers() const override;
  // Makes the new file durable and gives it the input's name.
  bool commit(std::string& why) override;
  // Removes the new file and the backup; the input keeps its name and text.
  void undo() override;

 private:
  const HeldPlace* place_ = nullptr;
  std::string backup_;
  ReplacementFile replacement_;
  bool linked_ = false;   // the backup is a second name of the input
  bool renamed_ = false;  // the input was renamed to the backup name
  bool done_ = false;
};

}  // namespace zorvan
