// The lines one loading thread builds for its share of a large text file: line
// heads and chunks from the thread's own pool, so that the kernel prepares their
// fresh pages on that thread; every chunk of a line full but its last, every
// cell of attribute 0 and every line's end slot 0, as appendCell leaves a loaded
// line, until the attribute file's runs are laid over them. The thread that
// started the load links the shares' lines into the form's line chain, in
// order, once every share is done.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kelmet/document/chunk_pool.h"
#include "kelmet/document/line_chunk.h"

namespace kelmet {

// The allocations the test hook still allows (TestHooks::allocationsBeforeFailure),
// shared by the loading threads; -1: no limit.
class AllocationBudget {
 public:
  explicit AllocationBudget(std::int64_t left) : left_(left) {}
  // False when this allocation is to fail.
  bool take() {
    std::int64_t left = left_.load(std::memory_order_relaxed);
    for (;;) {
      if (left < 0) return true;
      if (left == 0) return false;
      if (left_.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) return true;
    }
  }
  std::int64_t left() const { return left_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::int64_t> left_;
};

class SliceLines {
 public:
  SliceLines(ChunkPool& pool, AllocationBudget& budget) : pool_(pool), budget_(budget) {}

  // Starts the first line: in `head` (line 1 of the store, for the first share)
  // or, when it is null, in a new line head. False when no memory can be had.
  bool begin(LineChunk* head = nullptr);
  // Appends cells of attribute 0 at the end of the line being built.
  bool append(const std::uint8_t* characters, std::size_t n);
  // Ends the line being built (end slot 0) and starts the next one.
  bool breakLine();
  // Ends the last line (end slot 0).
  void finish() { endSlot(chunk_) = 0; }

  bool begun() const { return first_ != nullptr; }
  LineChunk* firstHead() const { return first_; }
  LineChunk* lastHead() const { return head_; }
  LineChunk* lastChunk() const { return chunk_; }
  std::int64_t lines() const { return lines_; }

 private:
  LineChunk* allocate() { return budget_.take() ? pool_.allocate() : nullptr; }

  ChunkPool& pool_;
  AllocationBudget& budget_;
  LineChunk* first_ = nullptr;
  LineChunk* head_ = nullptr;
  LineChunk* chunk_ = nullptr;
  std::int64_t lines_ = 0;
};

// Links the shares' lines behind one another: `head` (the last line of what
// is linked so far) gets `next` (the first line of the next share) as the line
// after it.
inline void linkShares(LineChunk* head, LineChunk* next) {
  head->nextLine = next;
  next->prevLine = head;
}

// Gives every chunk of the lines from the head `first` to the last line (whose
// nextLine is null: a share not linked yet, or the whole store) back to the
// pool; with keepFirstHead, `first` itself stays, as an empty line with nothing
// after it.
void releaseLines(ChunkPool& pool, LineChunk* first, bool keepFirstHead);

}  // namespace kelmet
