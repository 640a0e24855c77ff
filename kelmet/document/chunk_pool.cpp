// Chunk pool: one heap block per chunk would cost a malloc header and a page
// fault pattern per 35 cells; slabs keep a million-line form compact and quick
// to build. A slab begins with its own record (its size and the next slab), so
// that taking over another pool's slabs needs no memory.
#include "kelmet/document/chunk_pool.h"

#include <sys/mman.h>

#include <cstdint>

#include "kelmet/document/line_chunk.h"

// Freed and never-used chunks are poisoned under AddressSanitizer, so that a
// stale chunk pointer is caught as it would be with one heap block per chunk.
#if defined(__SANITIZE_ADDRESS__)
#define KELMET_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELMET_ASAN 1
#endif
#endif
#if defined(KELMET_ASAN)
#include <sanitizer/asan_interface.h>
#define KELMET_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define KELMET_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define KELMET_POISON(p, n) ((void)(p), (void)(n))
#define KELMET_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace kelmet {

namespace {
constexpr std::size_t kChunkBytes = sizeof(LineChunk);

// Maps `slabs` slabs aligned to the slab size, so that huge pages can back each
// of them: one slab more is mapped, and what lies before and after the aligned
// stretch is given back. Nullptr when the mapping fails.
char* mapSlabsAligned(std::size_t slabs, int extraFlags) {
  constexpr std::size_t kSlab = ChunkPool::kSlabBytes;
  const std::size_t bytes = (slabs + 1) * kSlab;
  void* mapping = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | extraFlags, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(mapping);
  const std::uintptr_t aligned = (start + kSlab - 1) & ~(std::uintptr_t{kSlab} - 1);
  if (aligned > start) munmap(mapping, aligned - start);
  const std::uintptr_t end = aligned + slabs * kSlab;
  if (end < start + bytes) munmap(reinterpret_cast<void*>(end), start + bytes - end);
  return reinterpret_cast<char*>(aligned);
}
}  // namespace

struct ChunkPool::Slab {
  Slab* next;
  std::size_t bytes;
};

// Written over the first chunk of an unused room, which it describes.
struct ChunkPool::Room {
  Room* next;
  char* limit;
};

SlabRegion::SlabRegion(std::size_t slabs, bool hugePages) {
  constexpr std::size_t kSlab = ChunkPool::kSlabBytes;
  if (slabs == 0) return;
  // Address space only: the pages are memory once touched (no commit charged
  // for the slabs that stay untaken).
  base_ = mapSlabsAligned(slabs, MAP_NORESERVE);
  if (base_ == nullptr) return;
  slabs_ = slabs;
  madvise(base_, slabs * kSlab, hugePages ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
}

SlabRegion::~SlabRegion() {
  const std::size_t taken = taken_.load();
  if (base_ != nullptr && taken < slabs_)
    munmap(base_ + taken * ChunkPool::kSlabBytes, (slabs_ - taken) * ChunkPool::kSlabBytes);
}

void* SlabRegion::take() {
  if (base_ == nullptr) return nullptr;
  std::size_t taken = taken_.load(std::memory_order_relaxed);
  do {
    if (taken >= slabs_) return nullptr;
  } while (!taken_.compare_exchange_weak(taken, taken + 1, std::memory_order_relaxed));
  return base_ + taken * ChunkPool::kSlabBytes;
}

ChunkPool::~ChunkPool() {
  for (Slab* slab = slabs_; slab != nullptr;) {
    Slab* next = slab->next;
    KELMET_UNPOISON(slab, slab->bytes);
    munmap(slab, slab->bytes);
    slab = next;
  }
}

bool ChunkPool::addSlab() {
  const std::size_t bytes = nextSlabBytes_;
  void* slab = nullptr;
  if (bytes == kSlabBytes) {
    SlabRegion* region = hugePages_ ? hugeRegion_ : plainRegion_;
    if (region != nullptr) slab = region->take();
  }
  if (slab != nullptr) {
    // Taken from a region: mapped already.
  } else if (bytes == kSlabBytes && hugePages_) {
    // Aligned to its own size, so that one huge page can back it.
    slab = mapSlabsAligned(1, 0);
    if (slab == nullptr) return false;
    madvise(slab, bytes, MADV_HUGEPAGE);
  } else {
    slab = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (slab == MAP_FAILED) return false;
    // Only the pages touched are memory, also where huge pages are the rule.
    madvise(slab, bytes, MADV_NOHUGEPAGE);
  }
  nextSlabBytes_ = kSlabBytes;
  Slab* record = static_cast<Slab*>(slab);
  record->next = slabs_;
  record->bytes = bytes;
  slabs_ = record;
  bump_ = static_cast<char*>(slab) + sizeof(Slab);
  limit_ = static_cast<char*>(slab) + bytes;
  KELMET_POISON(bump_, static_cast<std::size_t>(limit_ - bump_));
  return true;
}

bool ChunkPool::takeRoom() {
  static_assert(sizeof(LineChunk) >= sizeof(Room), "a room's record fits in its first chunk");
  if (rooms_ == nullptr) return false;
  Room* room = rooms_;
  KELMET_UNPOISON(room, sizeof(Room));
  rooms_ = room->next;
  bump_ = reinterpret_cast<char*>(room);
  limit_ = room->limit;
  KELMET_POISON(room, sizeof(Room));
  return true;
}

LineChunk* ChunkPool::allocate() {
  if (free_ != nullptr) {
    FreeChunk* chunk = free_;
    KELMET_UNPOISON(chunk, kChunkBytes);
    free_ = chunk->next;
    return reinterpret_cast<LineChunk*>(chunk);
  }
  while (static_cast<std::size_t>(limit_ - bump_) < kChunkBytes) {
    if (!takeRoom() && !addSlab()) return nullptr;
  }
  char* chunk = bump_;
  bump_ += kChunkBytes;
  KELMET_UNPOISON(chunk, kChunkBytes);
  return reinterpret_cast<LineChunk*>(chunk);
}

void ChunkPool::release(LineChunk* chunk) {
  FreeChunk* freed = reinterpret_cast<FreeChunk*>(chunk);
  freed->next = free_;
  free_ = freed;
  KELMET_POISON(chunk, kChunkBytes);
  KELMET_UNPOISON(&freed->next, sizeof(freed->next));  // NOLINT(bugprone-sizeof-expression): the link is a pointer
  // The link itself stays readable; the rest of the freed chunk is poisoned.
}

void ChunkPool::adopt(ChunkPool& other) {
  // The other pool's slabs go in front of this pool's list.
  if (other.slabs_ != nullptr) {
    Slab* last = other.slabs_;
    while (last->next != nullptr) last = last->next;
    last->next = slabs_;
    slabs_ = other.slabs_;
  }
  // Its free chunks go in front of this pool's free list.
  if (other.free_ != nullptr) {
    FreeChunk* last = other.free_;
    while (last->next != nullptr) last = last->next;
    last->next = free_;
    free_ = other.free_;
  }
  // Its rooms, and the unused end of its last slab, become rooms of this pool.
  if (other.rooms_ != nullptr) {
    Room* last = other.rooms_;
    KELMET_UNPOISON(last, sizeof(Room));
    while (last->next != nullptr) {
      Room* next = last->next;
      KELMET_POISON(last, sizeof(Room));
      last = next;
      KELMET_UNPOISON(last, sizeof(Room));
    }
    last->next = rooms_;
    KELMET_POISON(last, sizeof(Room));
    rooms_ = other.rooms_;
  }
  if (static_cast<std::size_t>(other.limit_ - other.bump_) >= kChunkBytes) {
    Room* room = reinterpret_cast<Room*>(other.bump_);
    KELMET_UNPOISON(room, sizeof(Room));
    room->next = rooms_;
    room->limit = other.limit_;
    KELMET_POISON(room, sizeof(Room));
    rooms_ = room;
  }
  other.slabs_ = nullptr;
  other.rooms_ = nullptr;
  other.free_ = nullptr;
  other.bump_ = other.limit_ = nullptr;
}

}  // namespace kelmet
