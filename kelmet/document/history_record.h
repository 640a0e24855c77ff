// The byte format of the edit history's records: what one change replaced, kept
// run-length encoded in the history's byte deque, and read back for the replay.
//
// A record says: at (line, column) the old items were replaced by the new ones.
// A moved record says it in two places at once, as a field that keeps its width
// does: inserting at the front and dropping the field's last cells (moved right),
// or taking out at the front and filling in at the back (moved left); `span` is
// the number of cells between that move along.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "kelmet/document/edit_reach.h"
#include "kelmet/document/form_position.h"

namespace kelmet {

// One change, its items given by pointers (into the capture buffers or an open
// record).
struct HistoryChange {
  LineNumber line = 0;
  TextColumn column = 0;
  const std::uint16_t* oldItems = nullptr;
  std::size_t oldCount = 0;
  const std::uint16_t* newItems = nullptr;
  std::size_t newCount = 0;
  bool endChanged = false;  // the form's last end-of-line attribute: old and new value
  std::uint8_t oldEnd = 0;
  std::uint8_t newEnd = 0;
  Moved moved = Moved::none;
  std::int32_t span = 0;
};

// A record as read back: where its item runs start.
struct RecordHeader {
  LineNumber line = 0;
  TextColumn column = 0;
  std::uint64_t oldCount = 0;
  std::uint64_t newCount = 0;
  std::uint64_t oldBytes = 0;
  bool endChanged = false;
  std::uint8_t oldEnd = 0;
  std::uint8_t newEnd = 0;
  Moved moved = Moved::none;
  std::int32_t span = 0;
  std::size_t itemsAt = 0;  // offset of the old items; the new ones follow oldBytes later
};

// Lines are kept relative to `baseLine` (the line the step began on), so a
// record near the cursor spends one byte on it.
void appendRecord(std::deque<std::uint8_t>& bytes, const HistoryChange& change, LineNumber baseLine);
// The bytes appendRecord would write.
std::size_t recordSize(const HistoryChange& change, LineNumber baseLine);

RecordHeader readHeader(const std::deque<std::uint8_t>& bytes, std::size_t at, LineNumber baseLine);
// The start of the record that ends at `end`.
std::size_t recordStart(const std::deque<std::uint8_t>& bytes, std::size_t end);
// The end of the record whose new items end at `newItemsEnd`, starting at `start`.
std::size_t recordEnd(std::size_t start, std::size_t newItemsEnd);

void putVarint(std::deque<std::uint8_t>& bytes, std::uint64_t value);
inline std::uint64_t zigzag(std::int64_t value) {
  return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}
inline std::int64_t unzigzag(std::uint64_t value) {
  return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

// Reads the record bytes from an offset (relative to the first byte kept).
class ByteReader {
 public:
  ByteReader(const std::deque<std::uint8_t>& bytes, std::size_t at) : bytes_(bytes), at_(at) {}
  std::uint8_t byte() { return bytes_[at_++]; }
  std::uint64_t varint() {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
      const std::uint8_t b = byte();
      value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) return value;
    }
  }
  std::size_t at() const { return at_; }

 private:
  const std::deque<std::uint8_t>& bytes_;
  std::size_t at_;
};

// The items of a record, one at a time, from their runs.
class ItemReader {
 public:
  explicit ItemReader(ByteReader reader) : reader_(reader) {}
  std::uint16_t next();
  // Where the bytes read so far end (after the last item's run has been read
  // through, the end of the items).
  std::size_t at() const { return reader_.at(); }

 private:
  ByteReader reader_;
  std::uint8_t code_ = 0;
  std::uint64_t left_ = 0;
};

}  // namespace kelmet
