// The run's journal: its bytes both ways (see run_journal.h).
#include "kelmet/files/run_journal.h"

#include <cstring>

#include "kelmet/files/journal_bytes.h"
#include "kelmet/files/safe_write.h"
#include "kelmet/platform/write_all.h"

namespace kelmet {

namespace {

// Turns a RunRecord into the journal's bytes and back. Writing goes through bodyHead and putPair
// into a SummedOutput, which sums each block as it goes out, so the checksum can follow the body
// without the whole journal being held in memory. Decoding checks the magic, the length and the
// checksum before it takes any field from the body. The field order and widths in bodyHead and
// putPair must stay in step with the reads in decodeRunJournal.
constexpr char kRunMagic[] = "KELMETJ\x03";
constexpr std::size_t kMagicBytes = 8;
constexpr std::size_t kLengthBytes = 8;
constexpr std::size_t kChecksumBytes = 8;
constexpr std::size_t kFileBytes = 3 * 8;  // random, size, inode
constexpr std::size_t kBlockBytes = 1 << 16;

std::size_t stringBytes(std::string_view text) { return 4 + text.size(); }

// A name the journal may give a file of the folder: one component.
bool plainName(const std::string& name) {
  // Recovery looks these names up relative to the held folder, so a slash could lead out of it,
  // and a zero byte would cut the name short at c_str().
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// The body before its pairs.
std::string bodyHead(const RunRecord& record) {
  std::string head;
  putString(head, record.owner.bootId);
  putNumber(head, static_cast<std::uint64_t>(record.owner.pid), 8);
  putNumber(head, record.owner.startTime, 8);
  putString(head, record.folder);
  putNumber(head, record.device, 8);
  putNumber(head, record.user, 4);
  putString(head, record.tagStart);
  putNumber(head, record.pairs.size(), 8);
  return head;
}

void putPair(std::string& out, const RunPair& pair) {
  putString(out, pair.text);
  putString(out, pair.attributes);
  for (const RunFile& file : pair.files) {
    putNumber(out, file.random, 8);
    putNumber(out, static_cast<std::uint64_t>(file.size), 8);
    putNumber(out, file.inode, 8);
  }
}

// Output in blocks, with the checksum of everything written.
class SummedOutput {
 public:
  explicit SummedOutput(int fd) : fd_(fd) {}
  std::string& block() { return block_; }
  // Tested only after a whole pair is added, so a block may run past kBlockBytes by part of a
  // pair.
  bool flushIfFull() { return block_.size() < kBlockBytes || flush(); }
  bool flush() {
    // Each block's sum starts from the last one's, so the result does not depend on where the
    // blocks were cut.
    sum_ = checksum(block_, sum_);
    const bool written = writeAll(fd_, block_);
    block_.clear();
    return written;
  }
  std::uint64_t sum() const { return sum_; }

 private:
  int fd_;
  std::string block_;
  std::uint64_t sum_ = checksum("");
};

}  // namespace

std::string runTemporaryName(const std::string& tagStart, std::uint64_t random) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name = kTemporaryPrefix + tagStart;
  // Highest byte first, with leading zeros kept: 0x1f gives fourteen zeros and then "1f".
  // finishRun finds the temporaries by rebuilding this name.
  for (int shift = 56; shift >= 0; shift -= 8) {
    const auto byte = static_cast<unsigned>((random >> shift) & 0xff);
    name += kHex[byte >> 4];
    name += kHex[byte & 15];
  }
  return name + kTemporarySuffix;
}

bool isRunJournal(std::string_view bytes) {
  return bytes.substr(0, kMagicBytes) == std::string_view(kRunMagic, kMagicBytes);
}

bool writeRunJournal(int fd, const RunRecord& record) {
  const std::string head = bodyHead(record);
  std::size_t length = head.size();
  // The length goes out ahead of the pairs, so it is worked out here and must equal what putPair
  // appends: names of 5 and 7 bytes give 9 + 11 + 48 = 68.
  for (const RunPair& pair : record.pairs) length += stringBytes(pair.text) + stringBytes(pair.attributes) + 2 * kFileBytes;
  SummedOutput out(fd);
  out.block().assign(kRunMagic, kMagicBytes);
  putNumber(out.block(), length, static_cast<int>(kLengthBytes));
  out.block() += head;
  for (const RunPair& pair : record.pairs) {
    putPair(out.block(), pair);
    if (!out.flushIfFull()) return false;
  }
  // The sum is complete only once the last block is flushed; the checksum then goes out in a block
  // of its own.
  if (!out.flush()) return false;
  putNumber(out.block(), out.sum(), static_cast<int>(kChecksumBytes));
  return out.flush();
}

std::optional<RunRecord> decodeRunJournal(std::string_view bytes) {
  constexpr std::size_t kHead = kMagicBytes + kLengthBytes;
  if (!isRunJournal(bytes) || bytes.size() < kHead + kChecksumBytes) return std::nullopt;
  std::uint64_t bodyLength = 0;
  JournalReader length(bytes.substr(kMagicBytes, kLengthBytes));
  length.number(bodyLength, static_cast<int>(kLengthBytes));
  // The size test above keeps this subtraction from wrapping, and a huge bodyLength is never added
  // to anything.
  if (bodyLength != bytes.size() - kHead - kChecksumBytes) return std::nullopt;
  const std::string_view covered = bytes.substr(0, kHead + bodyLength);
  std::uint64_t sum = 0;
  JournalReader tail(bytes.substr(covered.size()));
  if (!tail.number(sum, static_cast<int>(kChecksumBytes)) || sum != checksum(covered)) return std::nullopt;

  RunRecord record;
  JournalReader in(bytes.substr(kHead, bodyLength));
  std::string boot;
  std::uint64_t pid = 0;
  std::uint64_t user = 0;
  std::uint64_t count = 0;
  if (!in.string(boot) || boot.size() >= sizeof record.owner.bootId || !in.number(pid, 8) ||
      !in.number(record.owner.startTime, 8) || !in.string(record.folder) || !in.number(record.device, 8) ||
      !in.number(user, 4) || !in.string(record.tagStart) || !in.number(count, 8))
    return std::nullopt;
  // Each pair takes at least its numbers and two lengths.
  if (count == 0 || count > bodyLength / (2 * kFileBytes + 8)) return std::nullopt;
  // Copies the closing zero too; the size test on boot left room for it.
  std::memcpy(record.owner.bootId, boot.c_str(), boot.size() + 1);
  record.owner.pid = static_cast<std::int64_t>(pid);
  record.user = static_cast<std::uint32_t>(user);
  record.pairs.resize(count);
  for (RunPair& pair : record.pairs) {
    if (!in.string(pair.text) || !in.string(pair.attributes) || !plainName(pair.text) || !plainName(pair.attributes))
      return std::nullopt;
    for (RunFile& file : pair.files)
      if (!in.number(file.random, 8) || !in.signedNumber(file.size) || !in.number(file.inode, 8)) return std::nullopt;
  }
  // Bytes left over after the last pair mean the count and the body disagree.
  if (!in.atEnd()) return std::nullopt;
  return record;
}

}  // namespace kelmet
