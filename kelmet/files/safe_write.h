// Writing the form's two files without ever destroying what is on disk: each file
// goes to a new file beside its target (created exclusively, never through a
// link), is flushed to the disk, and only then replaces the target. Nothing here
// allocates memory, so the out-of-memory dump uses the same path as a save.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace kelmet {

struct EditorState;

// One of the two files of a save. The caller fills the first block; the rest is
// the writer's bookkeeping.
struct SaveTarget {
  const char* path = nullptr;     // the name to replace; symbolic links already followed
  char* tempName = nullptr;       // room for the temporary file's name (the path's
  std::size_t tempCapacity = 0;   // directory plus about 40 bytes)
  bool keepOld = false;           // a regular file is at path: keep its mode and owner
  bool inPlace = false;           // it has several hard links: rewrite that file in place
  struct stat old {};             // lstat of path when keepOld

  int tempFd = -1;
  int targetFd = -1;
  std::size_t directoryLength = 0;  // bytes of tempName that name the directory
  off_t newSize = 0;
  bool reserved = false;            // the in-place target was grown to newSize
  bool tempNamed = false;           // tempName names a file that exists
};

// Creates a new, empty file beside target (in the same directory), exclusively and
// without following links, and puts its name into tempName. Returns the open
// descriptor, or -1 (also when the name does not fit).
int createTempBeside(const char* target, char* tempName, std::size_t capacity, mode_t mode,
                     std::size_t* directoryLength);

// Writes the form in the store as the text file and the attribute file: both temps
// written through the buffer (split between the two files) and flushed, then the
// text file replaced, then the attribute file, then the directories flushed. True
// on success; false on any failure, with the temps removed and both targets as they were
// (the one exception: a failed rewrite in place of a hard-linked file keeps the new
// content's temp, the only complete copy left). SIGXFSZ is ignored while it runs,
// so that a file-size limit fails the save instead of ending the editor.
bool writeFormSafely(const EditorState& state, SaveTarget& text, SaveTarget& attributes,
                     unsigned char* buffer, std::size_t bufferSize);

}  // namespace kelmet
