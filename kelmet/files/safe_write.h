// Writing the form's two files without ever destroying what is on disk: each file
// goes to a new file beside its target (created exclusively, never through a
// link), is flushed to the disk, and only then replaces the target. Nothing here
// allocates memory, so the out-of-memory dump uses the same path as a save.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>

#include "kelmet/platform/descriptors.h"

namespace kelmet {

struct EditorState;

// One of the two files of a save. The caller fills the first block; the rest is
// the writer's bookkeeping. Every name is looked up in a held folder.
struct SaveTarget {
  FolderFd folder;                 // the folder that holds the target
  const char* name = nullptr;      // the target's name in it (no link)
  const char* path = nullptr;      // the same file's full name, for the journal
  FolderFd tempFolder;             // where the temporary goes: the target's folder, or
  const char* tempFolderPath = ""; // (a rewrite in place whose folder takes no new
                                   // file) the state folder; its full name
  char* tempName = nullptr;        // room for the temporary's name in tempFolder
  std::size_t tempCapacity = 0;    // (about 90 bytes)
  bool keepOld = false;           // a regular file is there: keep its mode and owner
  bool inPlace = false;           // it has several hard links: rewrite that file in place
  bool createOnly = false;        // nothing may be there: create it, never replace a file
  struct stat old {};             // fstatat of the target when keepOld

  int tempFd = -1;
  int targetFd = -1;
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
struct BlockWriter;
enum class SaveStep;

struct SaveOptions {
  CommitRecord* journal = nullptr;    // none: the dump, which replaces nothing
  ProgressMeter* progress = nullptr;  // told the text bytes written so far
  void (*stepHook)(SaveStep) = nullptr;  // told each step of the commit (for tests)
};

// The bytes of the two files a save writes: the store's form (a save, the dump),
// or a form that a task makes as it writes it, a line at a time.
class FormBytes {
 public:
  // Writes the text file's bytes into text and the attribute file's into
  // attributes. False refuses the form: the save stops and replaces nothing.
  virtual bool write(BlockWriter& text, BlockWriter& attributes) = 0;

 protected:
  ~FormBytes() = default;
};

// fsync, tried again when a signal breaks it off.
bool flushToDisk(int fd);
// Flushes a held folder's entries to the disk (a file system that cannot flush a
// folder counts as done).
bool flushFolder(FolderFd folder);

// Whether two held folders are the same folder.
bool sameFolder(FolderFd a, FolderFd b);

// Renames from (in fromFolder) to to (in toFolder), failing (EEXIST) when to exists.
bool renameNoReplace(FolderFd fromFolder, const char* from, FolderFd toFolder, const char* to);

// Copies size bytes of from over to from its start, cuts to to size and flushes it.
bool copyInPlace(SourceFd from, TargetFd to, off_t size, unsigned char* buffer, std::size_t bufferSize);

// The temporaries' names: ".kelmet-<owner tag>.tmp" (see save_owner.h).
inline constexpr char kTemporaryPrefix[] = ".kelmet-";
inline constexpr char kTemporarySuffix[] = ".tmp";

// The form in the store, as encodeForm writes it.
class StoreBytes final : public FormBytes {
 public:
  explicit StoreBytes(const EditorState& state) : state_(state) {}
  bool write(BlockWriter& text, BlockWriter& attributes) override;

 private:
  const EditorState& state_;
};

// Writes the bytes form makes into the text file textFd and the attribute file
// attributeFd through buffer, split between the two, and flushes them out of it;
// the text's progress goes to progress (when there is one). False when form
// refused (errno 0) or a write failed (errno that write's); else the bytes
// written go into textSize and attributeSize.
bool writeFormBytes(FormBytes& form, int textFd, int attributeFd, unsigned char* buffer, std::size_t bufferSize,
                    ProgressMeter* progress, off_t& textSize, off_t& attributeSize);

// Creates a new, empty file in folder, exclusively and without following links,
// under a temporary's name of this process, and puts that name into tempName.
// Returns the open descriptor, or -1 (also when the name does not fit).
int createTempIn(FolderFd folder, char* tempName, std::size_t capacity, mode_t mode);

// Writes the form in the store as the text file and the attribute file: both temps
// written through the buffer (split between the two files) and flushed, the
// journal written, then the text file replaced, then the attribute file, then the
// directories flushed and the journal removed (without a journal, as for the dump,
// the attribute file goes first and its folder is flushed before the text file
// takes its name). True on success; false on any failure,
// with the temps removed and both targets as they were (the one exception: a
// commit that stopped half way keeps the temps and the journal, the only complete
// copy of the new form, for the next start to finish). The program ignores SIGXFSZ,
// so that a file-size limit fails the save (EFBIG) instead of ending the editor.
bool writeFormSafely(const EditorState& state, SaveTarget& text, SaveTarget& attributes,
                     unsigned char* buffer, std::size_t bufferSize, const SaveOptions& options = {});
// The same for the bytes a FormBytes writes (the store's steps told to options'
// hook only). When form refuses, errno is 0 (unless it failed on a write).
bool writeFormSafely(FormBytes& form, SaveTarget& text, SaveTarget& attributes, unsigned char* buffer,
                     std::size_t bufferSize, const SaveOptions& options = {});

}  // namespace kelmet
