// Shared by the tests of interrupted saves: an old form on disk in one of three
// layouts (replaced by renames, hard-linked and rewritten in place, in a folder
// the user may not write and rewritten in place from the state folder), a save
// of a new form in a child that is killed at a chosen step or moment, and the
// check of what the next start leaves: the old pair or the new one, whole, and
// nothing else in the form's folder or the state folder.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kelmet/files/save_recovery.h"
#include "tests/files/files_fixture.h"

namespace kelmet::testing {

extern const std::vector<FormLine> kOldForm;

// A new form of about `bytes` bytes whose attributes differ from the old one's
// everywhere, so that a mixed pair cannot pass for either.
std::vector<FormLine> newFormOf(std::size_t bytes);

// Saves `lines` over the pair of textPath and attributePath in a child, which
// dies at `step` (none: never on purpose) or when killed after
// delayMicroseconds (< 0: never); returns once it has ended. With asNobody
// (root only) the child saves as nobody.
void saveInKilledChild(const std::vector<FormLine>& lines, const std::string& textPath,
                       const std::string& attributePath, std::optional<SaveStep> step, int delayMicroseconds = -1,
                       bool asNobody = false);

enum class FormLayout { renamed, hardLinked, lockedFolder };
const char* layoutName(FormLayout layout);

class InterruptedSaveTest : public FilesTest {
 protected:
  void TearDown() override;  // makes the locked folder removable again

  // The folder of the form (the test's folder, or a locked one inside it).
  std::string formFolder() const { return layout == FormLayout::lockedFolder ? path("locked") : dir; }
  std::string formPath(const std::string& name) const { return formFolder() + "/" + name; }

  // A fresh old form in this layout. False (with a message) when the layout cannot
  // be made here.
  void prepare(FormLayout which);
  // Saves lines over the form in a child; the child dies at step (none: never on
  // purpose) or when killed after delayMicroseconds (< 0: never).
  void saveInChild(const std::vector<FormLine>& lines, std::optional<SaveStep> step, int delayMicroseconds);
  // Runs the start-up's recovery as the user who saves (nobody, for a locked
  // folder as root).
  InterruptedSave recover();
  // What the next start leaves once it has finished the journal: "old" or "new",
  // or what is wrong (a mixed pair, a file left behind).
  std::string pairAfterRecovery(const std::vector<FormLine>& newLines);
  // The journals in a folder (their names).
  static std::vector<std::string> journalsIn(const std::string& folder);

  FormLayout layout = FormLayout::renamed;
  bool asNobody = false;  // root saves into a locked folder as nobody
};

}  // namespace kelmet::testing
