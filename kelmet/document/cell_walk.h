// Walking the cells of one line in reading order across its chunk chain. Chunks
// need not be full and may be empty, so the walk steps by links, never by
// arithmetic on the column.
#pragma once

#include "kelmet/document/line_chunk.h"

namespace kelmet {

// One cell of a line: the chunk that holds it and its index there. An index equal
// to the chunk's count designates the end slot (only meaningful in a last chunk).
struct CellRef {
  LineChunk* chunk;
  int index;
  std::uint8_t& character() const { return chunk->chars[index]; }
  std::uint8_t& attribute() const { return chunk->attrs[index]; }
};

// Moves to the next cell of the line, passing over empty chunks. At the line's
// last cell it returns false and leaves the reference where it was.
inline bool nextCell(CellRef& ref) {
  if (ref.index + 1 < ref.chunk->count) {
    ++ref.index;
    return true;
  }
  for (LineChunk* chunk = ref.chunk->nextChunk; chunk != nullptr; chunk = chunk->nextChunk) {
    if (chunk->count > 0) {
      ref = CellRef{chunk, 0};
      return true;
    }
  }
  return false;
}

// The first cell at or after `index` of `chunk` in reading order, or the line's
// end slot (in its last chunk) when no cell follows.
inline CellRef cellAtOrAfter(LineChunk* chunk, int index) {
  if (index < chunk->count) return CellRef{chunk, index};
  while (chunk->nextChunk != nullptr) {
    chunk = chunk->nextChunk;
    if (chunk->count > 0) return CellRef{chunk, 0};
  }
  return CellRef{chunk, chunk->count};
}

}  // namespace kelmet
