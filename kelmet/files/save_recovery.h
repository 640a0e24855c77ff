// Finishing, at start-up and before the form is loaded, a save that a crash or a
// kill interrupted: the journals of dead editors that name the form's files are
// found by scanning the form's folder and the state folder, and each is rolled
// forward while its targets are still what the journal saw. A target another
// program changed since is left alone, and the journal's complete copy is kept
// beside it under the first free numbered name (form-1.txt, form-1.kmt). Stale
// temporaries of dead editors in those folders go at the same time. Only regular
// files of the user's own are acted on; anything else is ignored. A journal of a
// format version this program does not read is left as it is, with every
// temporary of its editor, for the editor that wrote it. Every file is reached
// through its folder held open, a journal's files through folders opened without
// following any link.
#pragma once

#include <string>
#include <vector>

#include "kelmet/document/session_state.h"
#include "kelmet/platform/descriptors.h"

namespace kelmet {

struct InterruptedSave {
  enum class Outcome {
    none,          // nothing to finish
    completed,     // the interrupted save's pair is in place
    keptApart,     // the form was changed meanwhile: the save's pair is kept beside it
    notCompleted,  // it could not be finished; the journal stays for another try
  };
  Outcome outcome = Outcome::none;
  std::string line;  // what to tell the user on the standard error stream
  // A live editor's journal names the form: its save is under way now, and the
  // files on disk may be half written.
  bool savingElsewhere = false;
  // The first such journal found (not held when none was, or its folder could
  // not be held once more).
  LockingJournal lockedBy;
  // One line each for the journals of another format version, left alone.
  std::vector<std::string> leftAlone;
};

InterruptedSave finishInterruptedSave(const std::string& textFileName, const std::string& attributeFileName);

// Whether the journal that locked the form is still the file it was, and its
// editor still runs (as the look at all journals tells a live one): then the form
// is still locked, and nothing else need be looked at.
bool stillLocks(const LockingJournal& journal);

// Before a table fill writes into folder (held; folderPath its name without
// links): the runs of new pairs there whose editors no longer run are finished
// from their journals (see run_recovery.h), and the temporaries of dead editors
// that no whole journal names are removed. One line for each run finished (or
// that could not be), each pair kept apart, and each journal of another format
// left alone.
std::vector<std::string> finishInterruptedRuns(const HeldFolder& folder, const std::string& folderPath);

// After a save that succeeded: the journals this process left in folder (or the
// state folder) for these files, of earlier saves that stopped half way, and their
// copies, are superseded by the pair now on disk and removed.
void dropSupersededJournals(FolderFd folder, const std::string& textPath, const std::string& attributePath);

// "<folder>/<stem>-<n><rest>" for "<folder>/<stem><rest>", where the stem runs up to
// the name's first "." (so that a numbered text file keeps its numbered attribute
// file's name).
std::string numberedName(const std::string& path, int n);
// A copy kept apart takes the first free n up to this.
inline constexpr int kMostNumberedCopies = 1000;

}  // namespace kelmet
