// The program paths that write files, each as a scratch tree to build and a run
// of the real program over it: the editor's save (renamed, hard-linked, in place
// in a folder the user may not write, a new pair), the emergency dump, --fill,
// --fill --csv, --fill --xlsx, --from-text, --restore, and zorvan's IN OUT and IN IN. Each says which
// files are its outputs (in units that must change together), which forms the
// next start opens, and what success looks like; everything else in the tree
// belongs to nobody the run may touch.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/fault/fault_runs.h"

namespace kelmet::faults {

struct Scenario {
  std::string name;
  enum class Kind {
    formSave,      // the outputs are form pairs; the next start finishes an interrupted save
    dump,          // the emergency dump: KMT1/KMT2 pairs in the working folder or the home folder
    mergeSeparate, // zorvan IN OUT
    mergeBackup,   // zorvan IN IN
  } kind = Kind::formSave;
  RunUser user;
  // Writes the tree under root (empty when called).
  std::function<void(const std::string& root)> build;
  std::string folder;                 // the working folder, relative to root
  std::vector<std::string> command;   // the program and its arguments
  std::string input;                  // standard input
  std::vector<std::vector<std::string>> units;  // outputs, relative to root
  std::vector<std::string> reopened;  // text files of the forms the next start opens
  int successStatus = 0;
  std::string home() const { return "home"; }
};

// Every scenario of the failing-call runs, in the order of the report.
std::vector<Scenario> writingScenarios();
// The scenarios of the power-cut states: the renamed, hard-linked and in-place
// saves, the dump, zorvan's backup run, and a hard-linked save of a large form.
std::vector<Scenario> powerCutScenarios();
// The scenario of that name among the writing ones.
Scenario scenarioNamed(const std::string& name);

// The run's plan in the tree at root.
RunPlan planIn(const Scenario& scenario, const std::string& root);

// The next start: the editor opens each reopened form (finishing a save that
// was interrupted, then loading it), as the run's user; what it said, or an
// empty text when every form opened.
std::string openAgain(const Scenario& scenario, const std::string& root);

// What a unit of outputs holds in a tree's image: each file's bytes, or nothing
// for no file.
using UnitState = std::vector<std::optional<std::string>>;
UnitState unitIn(const TreeImage& image, const std::vector<std::string>& unit);

// A dump's file (KMT1.ABR, KMT2-3.ABR, ...), and the state folder's record of a
// dump, which the form's next opening reads.
bool isDumpName(const std::string& path);
bool isDumpRecord(const std::string& path);

// The dump pairs a tree holds, judged against the older pair (forms/KMT1.ABR and
// forms/KMT2.ABR in `before`) and the new one (the same names in `after`): the
// names of those that hold the new pair ("forms/KMT1.ABR", "home/KMT1-2.ABR"),
// and what is wrong: a text file without its attribute file, a pair that is
// neither, the older pair gone. An attribute file alone opens as nothing and is
// no fault: a second name of a file whose pair is whole elsewhere, or the
// attributes of a pair not yet named.
struct DumpsFound {
  std::vector<std::string> fresh;
  std::string problems;
};
DumpsFound judgeDumps(const TreeImage& before, const TreeImage& after, const TreeImage& now);

// The scenarios' names, and one as a test's name ("editor save, renamed":
// editor_save_renamed).
std::vector<std::string> namesOf(const std::vector<Scenario>& scenarios);
std::string testNameOf(const std::string& scenarioName);

}  // namespace kelmet::faults
