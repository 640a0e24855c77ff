// The disk after a power cut: from the calls of one recorded run (the call
// injector's log with the bytes written), every state the files could be found
// in after a cut at any point of it. A write is on the disk for certain only once
// a flush (fsync, fdatasync) of its file followed it, and a name made, moved or
// removed only once a flush of its folder followed; every other change before the
// cut may be there or not, each on its own: a rename kept while the bytes of the
// file it names were lost, a file's second write kept without its first, a write
// kept in part.
//
// The states are built in the tree itself, at the recorded paths (a journal names
// its files by absolute path), with the files' identities in the journals the
// program wrote translated to the files built (what the disk would hold is the
// same file; only its inode number is new here).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/fault/fault_runs.h"

namespace kelmet::faults {

// One change a call made to the disk, or a flush.
struct DiskChange {
  enum class Kind { write, resize, grow, create, link, unlink, rename, exchange, flushFile, flushFolder } kind;
  long call = 0;          // the call's number in the log
  int file = -1;          // the file written, resized, made, linked, moved or flushed
  int second = -1;        // exchange: the other file
  std::string path;       // the name made, linked, removed, moved away (or the folder flushed)
  std::string to;         // rename, exchange: the name moved to
  std::int64_t offset = 0;
  std::int64_t size = 0;  // resize, grow
  std::string bytes;      // write
  bool flush() const { return kind == Kind::flushFile || kind == Kind::flushFolder; }
  bool names() const {
    return kind == Kind::create || kind == Kind::link || kind == Kind::unlink || kind == Kind::rename ||
           kind == Kind::exchange;
  }
};

// A file of the model: what it was before the run, or how the run made it.
struct ModelFile {
  char type = 'f';  // f, d, l
  std::string bytes;  // before the run (a link's target)
  mode_t mode = 0644;
  uid_t uid = 0;
  gid_t gid = 0;
  timespec modified{};
  bool initial = false;
  std::vector<std::pair<long, std::string>> identities;  // "dev:ino" it had in the run, from which call on
};

// What the disk holds: names to files, and each file's bytes.
struct DiskState {
  std::map<std::string, int> names;  // absolute paths
  std::map<int, std::string> bytes;
  std::string how;  // the cut and the changes lost, for a report
};

class CrashModel {
 public:
  // The tree at root as imageOf saw it before the run, and the run's calls.
  CrashModel(const std::string& root, const TreeImage& before, const std::vector<Call>& calls, gid_t gid);

  const std::vector<DiskChange>& changes() const { return changes_; }

  // Calls f with every state the disk may be in after a cut after each prefix of
  // the changes, each distinct state once; returns how many (cut, choice) pairs
  // there were. Each change pending at the cut is lost or kept, a write also
  // kept in part (its first half). A cut with more than `mostChoices` choices
  // gets a systematic subset of them (all kept, none kept, each one lost alone,
  // each write halved alone, each one kept alone, the first i kept in order,
  // every name change kept with no write, every write kept with no name
  // change), counted in sampledCuts.
  std::size_t forEachCrashState(std::uint64_t mostChoices, std::size_t& sampledCuts,
                                const std::function<void(const DiskState&)>& f) const;

  // Builds the state in the tree (emptied first), the program's journals
  // translated to the files built.
  void build(const DiskState& state) const;

 private:
  int bind(const std::string& identity, long call);
  int fileOf(const std::string* identity) const;
  DiskState apply(const std::vector<char>& kept, std::size_t cut) const;

  std::string root_;
  gid_t gid_;
  std::vector<DiskChange> changes_;
  std::vector<ModelFile> files_;
  std::map<std::string, int> current_;  // "dev:ino" to its file now
  DiskState initial_;
};

std::string folderOfPath(const std::string& path);

}  // namespace kelmet::faults
