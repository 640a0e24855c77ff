// Whether the user may write a form's file, the one rule that the save and the
// read-only notice at opening share.
#pragma once

#include <sys/stat.h>

#include <string>

namespace kelmet {

// Whether the user may write the existing file at path (st: its stat). Root may
// write any file, so for root a file that has no write permission bit at all
// counts as not writable (as the kernel treats a file without any execute bit for
// root), and the refusal of a read-only form is the same for every user. When not,
// errno says why (EACCES, or the error that kept the question from an answer).
bool userMayWrite(const std::string& path, const struct stat& st);

}  // namespace kelmet
