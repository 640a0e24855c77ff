// The new files of a run before they take their names. Where the file system
// allows it, a new file has no name at all while it is written (O_TMPFILE),
// so that a run killed outright (SIGKILL, a power cut) leaves nothing behind;
// it is linked under a name only when complete. Elsewhere it is a hidden
// ".zorvan-XXXXXX" beside its target, locked (flock) by its run for as long as
// the run lasts, and every run that makes such a file in a folder (or names
// an unnamed one for a moment, to replace a file) removes the ones there
// whose run is gone: a lock that can be taken is one that no live run holds.
#pragma once

#include <string>

namespace zorvan {

// Whether `name` is a temporary's name: ".zorvan-" and six letters or digits.
bool isTemporaryName(const std::string& name);

// Removes the temporaries in the folder (open, O_PATH will do) whose runs have
// ended; those of live runs, and any file that cannot be opened to look, stay.
void sweepStaleTemporaries(int folder);

// Creates a locked, named temporary in the folder, write-only, mode 0600;
// its name goes to `name`. -1 with errno set when none can be made.
int createNamedTemporary(int folder, std::string& name);

// Creates an unnamed file in the folder, write-only, mode 0600, locked for
// when it gets a temporary name; -1 with errno set (EOPNOTSUPP and the like
// where the file system cannot: see unnamedUnsupported).
int createUnnamedFile(int folder);

// Whether a failed createUnnamedFile means that the folder's file system, or
// the system, offers no unnamed files (rather than a failure a named file
// would meet as well).
bool unnamedUnsupported(int error);

// Gives the unnamed file open as `fd` the name `name` in the folder, never
// replacing a file of that name; 0, or -1 with errno set (EEXIST when the
// name exists).
int linkUnnamed(int fd, int folder, const std::string& name);

// Gives the unnamed file a fresh temporary name in the folder, into `name`;
// false with errno set.
bool nameUnnamed(int fd, int folder, std::string& name);

}  // namespace zorvan
