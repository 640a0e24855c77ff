// The edit history's record format, written and read.
//
// Record layout (varints are 7 bits a byte, low first):
//   line (zigzag, relative to the step's first line), column, old item count,
//   new item count, old item bytes (varints);
//   flags (1 byte; bit 0: the form's last end-of-line attribute changed, followed
//   by its old and new value, one byte each; bits 1-2: moved right / left,
//   followed by the span as a varint);
//   the old items, then the new items, as runs: a code byte (a cell attribute,
//   or kItemLineEnd with an end-of-line attribute), a varint length and, for
//   cells, that many characters;
//   the length of all that, as a varint written backwards, so that a step's
//   records can be read from its end.
#include "kelmet/document/history_record.h"

#include <algorithm>

#include "kelmet/document/history_splice.h"

namespace kelmet {

namespace {

constexpr std::uint8_t kEndChanged = 1;
constexpr std::uint8_t kMovedRight = 2;
constexpr std::uint8_t kMovedLeft = 4;

std::size_t varintLength(std::uint64_t value) {
  std::size_t length = 1;
  for (; value >= 0x80; value >>= 7) ++length;
  return length;
}

// Calls run(code, length, first item) for every run of the items.
template <typename Run>
void forEachRun(const std::uint16_t* items, std::size_t count, Run run) {
  for (std::size_t i = 0; i < count;) {
    const std::uint8_t code = static_cast<std::uint8_t>(items[i] >> 8);
    std::size_t length = 1;
    while (i + length < count && (items[i + length] >> 8) == code) ++length;
    run(code, length, items + i);
    i += length;
  }
}

std::size_t itemBytes(const std::uint16_t* items, std::size_t count) {
  std::size_t bytes = 0;
  forEachRun(items, count, [&](std::uint8_t code, std::size_t length, const std::uint16_t*) {
    bytes += 1 + varintLength(length) + ((code & kItemLineEnd) == 0 ? length : 0);
  });
  return bytes;
}

void putItems(std::deque<std::uint8_t>& bytes, const std::uint16_t* items, std::size_t count) {
  forEachRun(items, count, [&](std::uint8_t code, std::size_t length, const std::uint16_t* first) {
    bytes.push_back(code);
    putVarint(bytes, length);
    if ((code & kItemLineEnd) == 0)
      for (std::size_t k = 0; k < length; ++k) bytes.push_back(itemCharacter(first[k]));
  });
}

std::uint8_t flagsOf(const HistoryChange& change) {
  std::uint8_t flags = change.endChanged ? kEndChanged : 0;
  if (change.moved == Moved::right) flags |= kMovedRight;
  if (change.moved == Moved::left) flags |= kMovedLeft;
  return flags;
}

std::size_t bodySize(const HistoryChange& change, LineNumber baseLine, std::size_t oldBytes, std::size_t newBytes) {
  return varintLength(zigzag((change.line - baseLine).value())) +
         varintLength(static_cast<std::uint32_t>(change.column.value())) +
         varintLength(change.oldCount) + varintLength(change.newCount) + varintLength(oldBytes) + 1 +
         (change.endChanged ? 2 : 0) +
         (change.moved != Moved::none ? varintLength(static_cast<std::uint32_t>(change.span)) : 0) + oldBytes +
         newBytes;
}

}  // namespace

void putVarint(std::deque<std::uint8_t>& bytes, std::uint64_t value) {
  while (value >= 0x80) {
    bytes.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  bytes.push_back(static_cast<std::uint8_t>(value));
}

std::size_t recordSize(const HistoryChange& change, LineNumber baseLine) {
  const std::size_t body = bodySize(change, baseLine, itemBytes(change.oldItems, change.oldCount),
                                    itemBytes(change.newItems, change.newCount));
  return body + varintLength(body);
}

void appendRecord(std::deque<std::uint8_t>& bytes, const HistoryChange& change, LineNumber baseLine) {
  const std::size_t start = bytes.size();
  putVarint(bytes, zigzag((change.line - baseLine).value()));
  putVarint(bytes, static_cast<std::uint32_t>(change.column.value()));
  putVarint(bytes, change.oldCount);
  putVarint(bytes, change.newCount);
  putVarint(bytes, itemBytes(change.oldItems, change.oldCount));
  bytes.push_back(flagsOf(change));
  if (change.endChanged) {
    bytes.push_back(change.oldEnd);
    bytes.push_back(change.newEnd);
  }
  if (change.moved != Moved::none) putVarint(bytes, static_cast<std::uint32_t>(change.span));
  putItems(bytes, change.oldItems, change.oldCount);
  putItems(bytes, change.newItems, change.newCount);
  // The length as a varint with its bytes in reverse order: read from the end,
  // its low seven bits come first.
  const std::size_t trailer = bytes.size();
  putVarint(bytes, bytes.size() - start);
  std::reverse(bytes.begin() + static_cast<std::ptrdiff_t>(trailer), bytes.end());
}

RecordHeader readHeader(const std::deque<std::uint8_t>& bytes, std::size_t at, LineNumber baseLine) {
  ByteReader reader(bytes, at);
  RecordHeader header;
  header.line = static_cast<std::int32_t>(baseLine.value() + unzigzag(reader.varint()));
  header.column = static_cast<std::int32_t>(reader.varint());
  header.oldCount = reader.varint();
  header.newCount = reader.varint();
  header.oldBytes = reader.varint();
  const std::uint8_t flags = reader.byte();
  header.endChanged = (flags & kEndChanged) != 0;
  if (header.endChanged) {
    header.oldEnd = reader.byte();
    header.newEnd = reader.byte();
  }
  header.moved = (flags & kMovedRight) != 0 ? Moved::right : (flags & kMovedLeft) != 0 ? Moved::left : Moved::none;
  if (header.moved != Moved::none) header.span = static_cast<std::int32_t>(reader.varint());
  header.itemsAt = reader.at();
  return header;
}

std::size_t recordStart(const std::deque<std::uint8_t>& bytes, std::size_t end) {
  std::uint64_t length = 0;
  std::size_t at = end;
  for (int shift = 0;; shift += 7) {
    const std::uint8_t b = bytes[--at];
    length |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) break;
  }
  return at - static_cast<std::size_t>(length);
}

std::size_t recordEnd(std::size_t start, std::size_t newItemsEnd) {
  return newItemsEnd + varintLength(newItemsEnd - start);
}

std::uint16_t ItemReader::next() {
  if (left_ == 0) {
    code_ = reader_.byte();
    left_ = reader_.varint();
  }
  --left_;
  if ((code_ & kItemLineEnd) != 0) return static_cast<std::uint16_t>(code_ << 8);
  return cellItem(reader_.byte(), CellAttribute{code_});
}

}  // namespace kelmet
