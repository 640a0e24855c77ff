// The two form files: the text file (code page 866 bytes, lines separated by CR LF)
// and the run-length attribute file; the attribute file's name; loading and saving.
#pragma once

#include <string>

#include "kelmet/document/editor_state.h"

namespace kelmet {

struct EditorState;

// The attribute file's name for a text file's name: the last path component cut at
// its first ".", followed by ".kmt".
std::string attributeFileNameFor(const std::string& textFileName);

struct FormOpening;

// Reads the text file of an opened form (closing it), then its attribute file, into
// the store created by createStore; a new form stays one empty line. False, with
// the refusal set, when a file cannot be read or the text grew past the counters.
bool loadForm(EditorState& state, FormOpening& form);

// Writes both files when the form is modified; false on failure (the form then
// stays modified, the files on disk are as they were and saveError holds the
// reason as an errno value: EACCES for a file the user may not write, EEXIST for
// a new file that appeared meanwhile).
bool saveForm(EditorState& state, const std::string& textFileName, const std::string& attributeFileName);

// What the file named name is on disk now (links followed as a save follows them).
FileStamp stampFile(const std::string& name);
// Records both files of the form as they are on disk now (after loading).
void recordFilesOnDisk(EditorState& state);
// Whether the text or the attribute file on disk is no longer what the editor read
// or last wrote (device, inode, size or modification time differ, or it appeared
// or went away).
bool formChangedOnDisk(const EditorState& state);

}  // namespace kelmet
