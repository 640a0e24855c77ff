// The record of an emergency dump in the state folder ($XDG_STATE_HOME/kelmet/,
// where the save keeps its journals when it must): which form the dump holds,
// where the dump is and when it was written, so that opening that form later
// tells the user that unsaved work waits in the dump. One small file per dump,
// "dump-<owner tag>.record", its fields separated by zero bytes (no path holds
// one): "KELMETD1", the form's text file (a full name without links), the
// dump's folder, the dump's text file's name there, its device and inode, its
// modification time (seconds, nanoseconds), the moment of writing (seconds), and
// "end". A record cut short is no record.
#pragma once

#include <optional>
#include <string>

#include "kelmet/platform/descriptors.h"

namespace kelmet {

struct EditorState;

// Records the dump just written as name in folder (whose full name is
// folderPath) for the editor's form. Allocates nothing but the walk to the state
// folder, and gives up quietly when even that cannot be had.
void recordDump(const EditorState& state, FolderFd folder, const char* folderPath, const char* name);

struct FoundDump {
  std::string path;     // where the dump's text file is now (a later dump may have numbered it)
  std::string command;  // how to open it from the current folder: "kelmet KMT1.ABR"
};

// The newest dump recorded for the form whose text file is at text (attributes
// beside it, either may be missing) that still exists and was written after
// both files were last changed. Records whose dump is gone are removed.
std::optional<FoundDump> findNewerDump(const FilePlace& text, const FilePlace& attributes);

// Whether the form's text or attribute file was changed after the dump's text
// file was written (a file that does not exist was not); nothing, with errno
// set, when one of the three could not be looked at.
std::optional<bool> changedAfterDump(const FilePlace& dumpText, const FilePlace& text, const FilePlace& attributes);

}  // namespace kelmet
