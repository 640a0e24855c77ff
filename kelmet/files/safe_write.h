// Writing the form's two files without ever destroying what is on disk: each file
// goes to a new file beside its target (created exclusively, never through a
// link), is flushed to the disk, and only then replaces the target. Nothing here
// allocates memory, so the out-of-memory dump uses the same path as a save.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>

namespace kelmet {

struct EditorState;

// One of the two files of a save. The caller fills the first block; the rest is
// the writer's bookkeeping.
struct SaveTarget {
  const char* path = nullptr;     // the name to replace; symbolic links already followed
  char* tempName = nullptr;       // room for the temporary file's name (the path's
  std::size_t tempCapacity = 0;   // directory plus about 90 bytes)
  bool keepOld = false;           // a regular file is at path: keep its mode and owner
  bool inPlace = false;           // it has several hard links: rewrite that file in place
  bool createOnly = false;        // nothing may be at path: create it, never replace a file
  const char* tempBeside = nullptr;  // the temp goes beside this path instead (path's folder
                                     // cannot take it: the state folder; rewritten in place)
  struct stat old {};             // lstat of path when keepOld

  int tempFd = -1;
  int targetFd = -1;
  std::size_t directoryLength = 0;  // bytes of tempName that name the directory
  off_t newSize = 0;
  bool reserved = false;            // the in-place target was grown to newSize
  bool tempNamed = false;           // tempName names a file that exists
  bool committed = false;           // the new file is in the target's place
  struct stat tempStat {};
};

// The durable record of a save's commit (see save_journal.h). The writer asks it
// to record the pair once both temps are complete and on the disk, to note that a
// rewrite in place begins (from then on the target's changes are the save's own),
// and to discard the record once both are in place (or nothing was replaced).
class CommitRecord {
 public:
  virtual bool record(const SaveTarget& text, const SaveTarget& attributes) = 0;
  virtual bool beginRewrite() = 0;
  virtual void discard() = 0;

 protected:
  ~CommitRecord() = default;
};

class ProgressMeter;

struct SaveOptions {
  CommitRecord* journal = nullptr;    // none: the dump, which replaces nothing
  ProgressMeter* progress = nullptr;  // told the text bytes written so far
};

// fsync, tried again when a signal breaks it off.
bool flushToDisk(int fd);

// Renames from to to, failing (EEXIST) when to exists.
bool renameNoReplace(const char* from, const char* to);

// Copies size bytes of fromFd over toFd from its start, cuts toFd to size and
// flushes it.
bool copyInPlace(int fromFd, int toFd, off_t size, unsigned char* buffer, std::size_t bufferSize);

// The temporaries' names: ".kelmet-<owner tag>.tmp" (see save_owner.h).
inline constexpr char kTemporaryPrefix[] = ".kelmet-";
inline constexpr char kTemporarySuffix[] = ".tmp";

// Creates a new, empty file beside target (in the same directory), exclusively and
// without following links, under a temporary's name of this process, and puts
// that name into tempName. Returns the open descriptor, or -1 (also when the name
// does not fit).
int createTempBeside(const char* target, char* tempName, std::size_t capacity, mode_t mode,
                     std::size_t* directoryLength);

// Writes the form in the store as the text file and the attribute file: both temps
// written through the buffer (split between the two files) and flushed, the
// journal written, then the text file replaced, then the attribute file, then the
// directories flushed and the journal removed (without a journal, as for the dump,
// the attribute file goes first and its folder is flushed before the text file
// takes its name). True on success; false on any failure,
// with the temps removed and both targets as they were (the one exception: a
// commit that stopped half way keeps the temps and the journal, the only complete
// copy of the new form, for the next start to finish). SIGXFSZ is ignored while it runs,
// so that a file-size limit fails the save instead of ending the editor.
bool writeFormSafely(const EditorState& state, SaveTarget& text, SaveTarget& attributes,
                     unsigned char* buffer, std::size_t bufferSize, const SaveOptions& options = {});

}  // namespace kelmet
