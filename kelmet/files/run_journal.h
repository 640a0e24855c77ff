// The journal of a run of new form pairs (see new_pairs.h): one hidden file in
// the run's folder, written and flushed once every pair's temporaries are
// complete on the disk and before the first of them is renamed into place,
// removed once all are in place. It names the run's owner and every pair: the two
// names it takes and, for each of its files, the temporary that holds it (by the
// random part of its name), its size and its inode. Its name is a save journal's,
// ".<first form's name>.kelmet-<owner tag>.journal", so that the start-up treats
// it as one: it belongs to its editor while that runs, and is finished by the
// start after a crash.
//
// Its bytes: "KELMETJ" 03 (the save journal's family, of its own version, so that
// an editor that reads only single saves leaves it alone), the body's length (8
// bytes), the body, and a checksum (FNV-1a, 8 bytes) over all before it; numbers
// little-endian, every string its length (4 bytes) and its bytes. The body: the
// owner (boot id, pid, start time), the folder's path (without links, for
// messages), its device, the temporaries' owner (user id), the start of the
// temporaries' owner tag, the number of pairs, and per pair its text file's and
// attribute file's names, then for each of the two its temporary's random part,
// size and inode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelmet/files/save_owner.h"

namespace kelmet {

// One file of a pair: the temporary that holds it, by its name's random part.
struct RunFile {
  std::uint64_t random = 0;
  std::int64_t size = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const RunFile&, const RunFile&) = default;
};

struct RunPair {
  std::string text;        // the names the pair takes in the folder
  std::string attributes;
  RunFile files[2];        // the text file's, then the attribute file's
  friend bool operator==(const RunPair&, const RunPair&) = default;
};

struct RunRecord {
  SaveOwner owner;
  std::string folder;         // its path, without links
  std::uint64_t device = 0;   // the folder's, and so every temporary's
  std::uint32_t user = 0;     // who owns the temporaries
  std::string tagStart;       // "<boot>-<pid>-<start>-": the temporaries' names go on with the random part
  std::vector<RunPair> pairs;
};

// The temporary's name in the folder: ".kelmet-" tagStart, the random part in
// sixteen hexadecimal digits, ".tmp".
std::string runTemporaryName(const std::string& tagStart, std::uint64_t random);

// Whether the bytes start as a run's journal (of this version).
bool isRunJournal(std::string_view bytes);
// The record, or nothing when the bytes do not hold a whole one.
std::optional<RunRecord> decodeRunJournal(std::string_view bytes);

// Writes the journal of the record into fd, a block at a time (the pairs are
// not copied into one text); false with errno when a write fails.
bool writeRunJournal(int fd, const RunRecord& record);

}  // namespace kelmet
