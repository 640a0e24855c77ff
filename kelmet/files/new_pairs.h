// A run of new form pairs that a task (the table fill) writes into one held
// folder, committed together: each pair's two files are written to temporaries
// and flushed as they come; once every pair is written, one journal records them
// all (see run_journal.h), each pair is renamed into place (its text file, then
// its attribute file, never over a file that exists), the folder is flushed once
// and the journal removed. A crash part way leaves every pair absent or whole
// once the next table fill into the folder, or the start of the editor on one of
// its forms, has finished what the journal records (save_recovery.h); the
// temporaries of a run that had no journal yet are removed then, as a dead
// editor's are. Every name is looked up in the held folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kelmet/files/run_journal.h"
#include "kelmet/platform/descriptors.h"

namespace kelmet {

class FormBytes;
enum class SaveStep;

class NewPairs {
 public:
  // The pairs go into folder, whose path (without links) the journal names.
  NewPairs(FolderFd folder, std::string folderPath);
  // The temporaries of the pairs not put in place are removed (unless a commit
  // that stopped half way kept them for the next start).
  ~NewPairs();
  NewPairs(const NewPairs&) = delete;
  NewPairs& operator=(const NewPairs&) = delete;

  // Told each step of the run, so that a test can stop it exactly there: the
  // new files on the disk after each pair's temporaries, the journal written,
  // each pair's text file and attribute file in place, the journal removed.
  void onStep(std::function<void(SaveStep)> hook) { hook_ = std::move(hook); }

  // Writes the pair that form makes into two temporaries; they are flushed to
  // the disk a few dozen pairs at a time (so that a file system's commits serve
  // many files at once), the last ones by commit. False on failure, with errno
  // saying why (0 when form refused to be written) and failedName() the pair that
  // failed (this one, or one of those written before it and not yet flushed); the
  // temporaries of the pairs not flushed are gone then.
  bool add(const std::string& text, const std::string& attributes, FormBytes& form);
  std::size_t size() const { return record_.pairs.size() + batch_.size(); }
  const std::string& textName(std::size_t pair) const { return record_.pairs[pair].text; }
  const std::string& failedName() const { return failed_; }

  // Puts every pair in place. False with errno on failure (failedName() the pair
  // not put in place); placed then counts
  // the pairs in place (whole, the first ones added), the temporaries of the
  // others are removed, except when the commit stopped inside a pair for another
  // reason than a file that appeared at its name: then the journal and the
  // temporaries stay, for the next start to finish.
  bool commit(std::size_t& placed);

 private:
  // The pairs written and not yet flushed.
  struct Written {
    int fds[2];
    RunPair pair;
  };
  bool flushBatch();
  void dropBatch();
  bool nextRandom(std::uint64_t& random);
  void discardJournal();
  void removeTemporariesFrom(std::size_t pair);
  void step(SaveStep reached) const;

  FolderFd folder_;
  RunRecord record_;
  std::function<void(SaveStep)> hook_;
  std::unique_ptr<unsigned char[]> buffer_;
  std::string journal_;  // its name, while it exists
  std::vector<Written> batch_;
  std::size_t batchMost_ = 1;
  std::string failed_;
  std::size_t placed_ = 0;
  bool kept_ = false;  // the journal and the temporaries stay for the next start
  std::uint64_t randoms_[32] = {};
  std::size_t randomsLeft_ = 0;
};

}  // namespace kelmet
