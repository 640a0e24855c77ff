// Chunk pool: one heap block per chunk would cost a malloc header and a page
// fault pattern per 35 cells; slabs keep a million-line form compact and quick
// to build.
#include "kelmet/document/chunk_pool.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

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
constexpr std::size_t kSlabBytes = std::size_t{2} << 20;
constexpr std::size_t kChunkBytes = sizeof(LineChunk);
}  // namespace

ChunkPool::~ChunkPool() {
  for (void* slab : slabs_) {
    KELMET_UNPOISON(slab, kSlabBytes);
    munmap(slab, kSlabBytes);
  }
}

bool ChunkPool::addSlab() {
  if (slabs_.size() == slabs_.capacity()) {
    // Growing the slab list must not throw: no memory then means no chunk.
    try {
      slabs_.reserve(slabs_.empty() ? 16 : slabs_.size() * 2);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  // A slab aligned to its own size can be backed by one huge page, which saves
  // most of the page faults of building a large form.
  void* mapping = mmap(nullptr, 2 * kSlabBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return false;
  const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(mapping);
  const std::uintptr_t aligned = (base + kSlabBytes - 1) & ~(std::uintptr_t{kSlabBytes} - 1);
  if (aligned > base) munmap(mapping, aligned - base);
  if (aligned + kSlabBytes < base + 2 * kSlabBytes)
    munmap(reinterpret_cast<void*>(aligned + kSlabBytes), base + 2 * kSlabBytes - aligned - kSlabBytes);
  void* slab = reinterpret_cast<void*>(aligned);
  madvise(slab, kSlabBytes, MADV_HUGEPAGE);
  KELMET_POISON(slab, kSlabBytes);
  slabs_.push_back(slab);
  bump_ = static_cast<char*>(slab);
  limit_ = bump_ + kSlabBytes;
  return true;
}

LineChunk* ChunkPool::allocate() {
  if (free_ != nullptr) {
    FreeChunk* chunk = free_;
    KELMET_UNPOISON(chunk, kChunkBytes);
    free_ = chunk->next;
    return reinterpret_cast<LineChunk*>(chunk);
  }
  if (bump_ == nullptr || static_cast<std::size_t>(limit_ - bump_) < kChunkBytes) {
    if (!addSlab()) return nullptr;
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

}  // namespace kelmet
