// The two form files: the text file (code page 866 bytes, lines separated by CR LF)
// and the run-length attribute file; the attribute file's name; loading and saving.
#pragma once

#include <string>

#include "kelmet/document/editor_state.h"

namespace kelmet {

struct EditorState;

// The attribute file's name for a text file's name: the last path component cut at
// its last "." (leading dots belong to the name: ".form" gives ".form.kmt"),
// followed by ".kmt". The emergency dump's KMT1.ABR (KMT1-N.ABR) pairs with its
// KMT2.ABR (KMT2-N.ABR).
std::string attributeFileNameFor(const std::string& textFileName);
// The attribute file as found beside the text file: the derived name when
// anything of that name exists (or nothing of another letter case does), else the
// file whose name differs from it only in the letter case of ASCII letters (a
// pair copied from DOS: ANKETA.TXT with ANKETA.KMT), the all-capitals one first;
// never one that another form beside it, named like this one but for the letter
// case of its base name (anketa.txt beside ANKETA.TXT), may stand for as well.
// Loading, every save, the check for changes on disk and the fill use this name.
std::string findAttributeFile(const std::string& textFileName);

struct FormOpening;

// Reads the text file of an opened form (closing it), then its attribute file, into
// the store created by createStore; a new form stays one empty line. False, with
// the refusal set, when a file cannot be read or the text grew past the counters.
bool loadForm(EditorState& state, FormOpening& form);

// Reads the form's files anew into the state's store, as a start reads them, for
// a form whose files another editor was writing when it was opened (the editor
// kept it from being edited meanwhile): the store, the history and the
// selection start over, the held folders and the stamps are the new ones, and
// the cursor stands at line 1's start (the caller moves it on into a field).
// False when they cannot be opened or read now (after a failed read the store
// holds one empty line).
bool reloadForm(EditorState& state);

// Writes both files when the form is modified; false on failure (the form then
// stays modified, the files on disk are as they were and saveError holds the
// reason as an errno value: EACCES for a file the user may not write, EEXIST for
// a new file that appeared meanwhile).
bool saveForm(EditorState& state, const std::string& textFileName, const std::string& attributeFileName);

class FormBytes;

// Writes the pair that form makes (a task's form, not the editor's) as the files
// textFileName and attributeFileName with the same safe save, walk and journal:
// each file replaced, or created where none is; with newPair both must be new
// (created, never put over a file that appears meanwhile). False on failure,
// with saveError set as for saveForm (0 when form itself refused to be written).
bool saveMadeForm(FormBytes& form, const std::string& textFileName, const std::string& attributeFileName, bool newPair,
                  int& saveError);

// What the file named name is on disk now (links followed as a save follows them).
FileStamp stampFile(const std::string& name);
// Records both files of the form as they are on disk now (after loading).
void recordFilesOnDisk(EditorState& state);
// Whether the text or the attribute file on disk is no longer what the editor read
// or last wrote (device, inode, size or modification time differ, or it appeared
// or went away).
bool formChangedOnDisk(const EditorState& state);

}  // namespace kelmet
