// Whether the user may write a form's file, the one rule that the save and the
// read-only notice at opening share.
#pragma once

#include <sys/stat.h>

#include "kelmet/platform/descriptors.h"

namespace kelmet {

// Whether the user may write the existing file name in folder (st: its stat).
// Root may write any file, so for root a file that has no write permission bit at
// all counts as not writable (as the kernel treats a file without any execute bit
// for root), and the refusal of a read-only form is the same for every user.
// When not, errno says why: EACCES, EROFS, or the error that kept the question
// from an answer.
bool userMayWrite(FolderFd folder, const char* name, const struct stat& st);

// Whether the user may make and remove files in folder (errno says why not).
bool folderWritable(FolderFd folder);

}  // namespace kelmet
