// The two form files: the text file (code page 866 bytes, lines separated by CR LF)
// and the run-length attribute file; the attribute file's name; loading and saving.
#pragma once

#include <cstdio>
#include <string>

namespace kelmet {

struct EditorState;

// The attribute file's name for a text file's name: the last path component cut at
// its first ".", followed by ".kmt".
std::string attributeFileNameFor(const std::string& textFileName);

// Opens the form's text file for reading; nullptr when it cannot be opened, is a
// directory, or when the attribute name reaches the text file itself.
std::FILE* openFormText(const std::string& textFileName, const std::string& attributeFileName);

// Reads the open text file (and closes it), then the attribute file, into the store
// created by createStore.
void loadForm(EditorState& state, std::FILE* textFile);

// Writes both files when the form is modified; 0 on success, -1 on failure (the
// form then stays modified and the files on disk are as they were).
int saveForm(EditorState& state, const std::string& textFileName, const std::string& attributeFileName);

}  // namespace kelmet
