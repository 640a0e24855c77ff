// The pool the line store's chunks come from: slabs of memory carved into
// chunks, with a free list for the chunks that deletions give back. One pool per
// editor state, and one per loading thread while a large form is read, which the
// state's pool then takes over; all its memory goes back when the pool is
// destroyed.
#pragma once

#include <atomic>
#include <cstddef>

namespace kelmet {

struct LineChunk;

// Address space for many slabs, mapped in one piece before the loading threads
// start, so that they take their slabs without a system call: every change of
// the process's mappings holds up the page faults of all its threads, and a
// thread per core mapping its own slabs spends most of its time waiting.
class SlabRegion {
 public:
  // Room for `slabs` slabs, backed by huge pages where the kernel can or by plain
  // pages; empty when the address space cannot be had.
  SlabRegion(std::size_t slabs, bool hugePages);
  ~SlabRegion();  // gives back the slabs no pool took
  SlabRegion(const SlabRegion&) = delete;
  SlabRegion& operator=(const SlabRegion&) = delete;

  // A slab of ChunkPool::kSlabBytes, aligned to its size; nullptr once all are
  // taken. Safe to call from any thread.
  void* take();

 private:
  char* base_ = nullptr;
  std::size_t slabs_ = 0;
  std::atomic<std::size_t> taken_{0};
};

class ChunkPool {
 public:
  // The slab sizes: a pool starts with a small slab of plain pages (a small form
  // needs no more), and goes on with slabs the size of a huge page, aligned to
  // it, which the kernel may back by one (a large form then costs one page
  // fault per slab instead of one per 4 KiB).
  static constexpr std::size_t kFirstSlabBytes = std::size_t{64} << 10;
  static constexpr std::size_t kSlabBytes = std::size_t{2} << 20;

  // A loading thread's pool maps huge-page slabs from its first one on.
  enum class Start { small, large };
  explicit ChunkPool(Start start = Start::small)
      : nextSlabBytes_(start == Start::small ? kFirstSlabBytes : kSlabBytes) {}
  ~ChunkPool();
  ChunkPool(const ChunkPool&) = delete;
  ChunkPool& operator=(const ChunkPool&) = delete;

  // nullptr when no memory can be had.
  LineChunk* allocate();
  void release(LineChunk* chunk);
  // Chunks given back wait to be handed out again.
  bool holdsFreeChunks() const { return free_ != nullptr; }

  // Whether the slabs mapped from now on ask for huge pages. A loading thread
  // turns them off near the end of its share, so that the part of its last slab
  // it never uses costs nothing.
  void setHugePages(bool on) { hugePages_ = on; }
  // Slabs come from these regions (huge-page slabs from the first, the others
  // from the second) while they have any, and are mapped one by one after that.
  void takeSlabsFrom(SlabRegion* huge, SlabRegion* plain) {
    hugeRegion_ = huge;
    plainRegion_ = plain;
  }

  // Takes over everything the other pool holds: its slabs, its free chunks and
  // the room it has not used yet, which is handed out before a new slab is
  // mapped. The other pool is left empty. Allocates nothing.
  void adopt(ChunkPool& other);

 private:
  struct Slab;
  struct Room;
  struct FreeChunk {
    FreeChunk* next;
  };
  bool addSlab();
  bool takeRoom();

  Slab* slabs_ = nullptr;  // every slab mapped, newest first
  Room* rooms_ = nullptr;  // unused ends of slabs taken over from other pools
  char* bump_ = nullptr;   // next never-used chunk in the slab or room in use
  char* limit_ = nullptr;  // its end
  FreeChunk* free_ = nullptr;
  std::size_t nextSlabBytes_;
  bool hugePages_ = true;
  SlabRegion* hugeRegion_ = nullptr;
  SlabRegion* plainRegion_ = nullptr;
};

}  // namespace kelmet
