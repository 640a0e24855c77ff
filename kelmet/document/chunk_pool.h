// The pool the line store's chunks come from: large slabs carved into chunks,
// with a free list for the chunks that deletions give back. One pool per editor
// state; all its memory goes back when the state is destroyed.
#pragma once

#include <cstddef>
#include <vector>

namespace kelmet {

struct LineChunk;

class ChunkPool {
 public:
  ChunkPool() = default;
  ~ChunkPool();
  ChunkPool(const ChunkPool&) = delete;
  ChunkPool& operator=(const ChunkPool&) = delete;

  // nullptr when no memory can be had.
  LineChunk* allocate();
  void release(LineChunk* chunk);

 private:
  struct FreeChunk {
    FreeChunk* next;
  };
  bool addSlab();

  std::vector<void*> slabs_;
  char* bump_ = nullptr;   // next never-used chunk in the newest slab
  char* limit_ = nullptr;  // end of the newest slab
  FreeChunk* free_ = nullptr;
};

}  // namespace kelmet
