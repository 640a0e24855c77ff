// Finishing a run of new pairs that a crash interrupted (see new_pairs.h), from
// its journal, in the folder that holds both: pair by pair, a pair whose
// temporaries are still there is put in place while nothing stands at its names
// (or stands there since the run put it there), else, when another program made a
// file of that name meanwhile, kept beside it under the first free numbered pair
// (form-1.txt, form-1.kmt); a pair already in place, or whose temporaries are
// gone, is left as it is. The journal goes once every pair is done. Only regular
// files of the user's own are acted on, every one through the held folder.
#pragma once

#include <string>
#include <vector>

#include "kelmet/files/run_journal.h"
#include "kelmet/platform/descriptors.h"

namespace kelmet {

// A pair kept beside what another program made at its names.
struct KeptPair {
  std::string text;   // its text file's name in the folder
  std::string where;  // the full names it went to ("<folder>/form-1.txt and <folder>/form-1.kmt")
  bool moved = false;  // each of its pending files went there
};

struct FinishedRun {
  bool finished = false;  // every pair is done and the journal is gone
  std::vector<KeptPair> kept;
};

FinishedRun finishRun(FolderFd folder, const std::string& journalName, const RunRecord& record);

}  // namespace kelmet
