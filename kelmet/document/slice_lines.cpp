// A loading thread's lines: built at their end from its own pool, and given back
// whole when a load in shares is abandoned.
#include "kelmet/document/slice_lines.h"

#include <cstring>

namespace kelmet {

namespace {

// A fresh line head: an empty line with nothing linked to it yet.
void clearHead(LineChunk* head) {
  head->prevLine = nullptr;
  head->nextLine = nullptr;
  head->prevChunk = nullptr;
  head->nextChunk = nullptr;
  head->count = 0;
  head->attrs[0] = 0;
}

}  // namespace

bool SliceLines::begin(LineChunk* head) {
  if (head == nullptr) {
    head = allocate();
    if (head == nullptr) return false;
    clearHead(head);
  }
  first_ = head_ = chunk_ = head;
  lines_ = 1;
  return true;
}

bool SliceLines::append(const std::uint8_t* characters, std::size_t n) {
  while (n > 0) {
    LineChunk* chunk = chunk_;
    if (chunk->count == kChunkCapacity) {
      LineChunk* fresh = allocate();
      if (fresh == nullptr) return false;
      fresh->prevChunk = chunk;
      fresh->nextChunk = nullptr;
      fresh->count = 0;
      chunk->nextChunk = fresh;
      chunk_ = chunk = fresh;
    }
    const std::size_t room = static_cast<std::size_t>(kChunkCapacity - chunk->count);
    const std::size_t k = n < room ? n : room;
    std::memcpy(chunk->chars + chunk->count, characters, k);
    std::memset(chunk->attrs + chunk->count, 0, k);
    chunk->count = static_cast<std::int16_t>(chunk->count + static_cast<int>(k));
    characters += k;
    n -= k;
  }
  return true;
}

bool SliceLines::breakLine() {
  endSlot(chunk_) = 0;
  LineChunk* head = allocate();
  if (head == nullptr) return false;
  clearHead(head);
  head->prevLine = head_;
  head_->nextLine = head;
  head_ = chunk_ = head;
  ++lines_;
  return true;
}

void releaseShare(ChunkPool& pool, LineChunk* first, bool keepFirstHead) {
  for (LineChunk* head = first; head != nullptr;) {
    LineChunk* nextHead = head->nextLine;
    for (LineChunk* chunk = head->nextChunk; chunk != nullptr;) {
      LineChunk* next = chunk->nextChunk;
      pool.release(chunk);
      chunk = next;
    }
    if (head == first && keepFirstHead)
      clearHead(head);
    else
      pool.release(head);
    head = nextHead;
  }
}

}  // namespace kelmet
