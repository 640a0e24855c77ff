// The save's journal: a small hidden file beside the form's text file that makes
// the commit of the pair recoverable. It is written and flushed once both new
// files are complete on the disk, names both temporaries and what each replaces,
// and is removed once both are in place. A journal left by a process that no
// longer runs is finished at the next start (roll forward), before the form is
// loaded; stale temporaries of dead processes beside the form go at the same time.
#pragma once

#include <string>

#include "kelmet/files/safe_write.h"

namespace kelmet {

// The journal's name for a text file's path (links already followed):
// "<folder>/.<name>.kelmet-journal".
std::string journalPathFor(const std::string& textPath);

class SaveJournal final : public CommitRecord {
 public:
  explicit SaveJournal(std::string path) : path_(std::move(path)) {}
  bool record(const SaveTarget& text, const SaveTarget& attributes) override;
  void discard() override;

 private:
  std::string path_;
  bool written_ = false;
};

// What the start-up found and did for the form named textFileName: empty when
// there was nothing to finish, else the line to tell the user.
std::string finishInterruptedSave(const std::string& textFileName, const std::string& attributeFileName);

}  // namespace kelmet
