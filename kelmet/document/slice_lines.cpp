// A loading thread's lines, built at their end from its own pool; and the walk
// that gives lines back to their pool, when a load in shares is abandoned or the
// form is read anew.
#include "kelmet/document/slice_lines.h"

namespace kelmet {

bool SliceLines::begin(LineChunk* head) {
  if (head == nullptr) {
    head = allocate();
    if (head == nullptr) return false;
    clearLineHead(head);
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
    const std::size_t k = fillChunk(chunk, characters, n);
    characters += k;
    n -= k;
  }
  return true;
}

bool SliceLines::breakLine() {
  endSlot(chunk_) = 0;
  LineChunk* head = allocate();
  if (head == nullptr) return false;
  clearLineHead(head);
  head->prevLine = head_;
  head_->nextLine = head;
  head_ = chunk_ = head;
  ++lines_;
  return true;
}

void releaseLines(ChunkPool& pool, LineChunk* first, bool keepFirstHead) {
  for (LineChunk* head = first; head != nullptr;) {
    LineChunk* nextHead = head->nextLine;
    for (LineChunk* chunk = head->nextChunk; chunk != nullptr;) {
      LineChunk* next = chunk->nextChunk;
      pool.release(chunk);
      chunk = next;
    }
    if (head == first && keepFirstHead)
      clearLineHead(head);
    else
      pool.release(head);
    head = nextHead;
  }
}

}  // namespace kelmet
