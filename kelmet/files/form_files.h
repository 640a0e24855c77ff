// The two form files: the text file (code page 866 bytes, lines separated by CR LF)
// and the run-length attribute file; the attribute file's name; loading and saving.
#pragma once

#include <string>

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
// stays modified and the files on disk are as they were).
bool saveForm(EditorState& state, const std::string& textFileName, const std::string& attributeFileName);

}  // namespace kelmet
