// The chunk store's primitives: allocation through the hook, the spare chunk,
// appending at a line's end, and the backward run repair walk.
#include "kelmet/document/line_chunk.h"

#include "kelmet/document/editor_state.h"
#include "kelmet/document/emergency_exits.h"

namespace kelmet {

bool allocationAllowed(EditorState& state) {
  if (state.allocationsBeforeFailure < 0) return true;
  if (state.allocationsBeforeFailure == 0) return false;
  --state.allocationsBeforeFailure;
  return true;
}

LineChunk* allocateChunk(EditorState& state) {
  if (!allocationAllowed(state)) return nullptr;
  return state.chunkPool.allocate();
}

void freeChunk(EditorState& state, LineChunk* chunk) { state.chunkPool.release(chunk); }

void newSpareChunk(EditorState& state) {
  LineChunk* chunk = allocateChunk(state);
  if (chunk == nullptr) outOfMemory(state);
  chunk->count = 0;
  chunk->nextChunk = nullptr;
  state.spareChunk = chunk;
}

void appendCell(EditorState& state, std::uint8_t character, std::uint8_t attribute) {
  LineChunk* chunk = state.currentChunk;
  if (chunk->count == kChunkCapacity) {
    // Link the spare completely, and give it a valid cell and end slot, before the
    // next spare is allocated: a dump taken when that allocation fails then writes
    // this line with the cell in place.
    LineChunk* fresh = state.spareChunk;
    state.spareChunk = nullptr;
    fresh->prevChunk = chunk;
    fresh->nextChunk = nullptr;
    fresh->chars[0] = character;
    fresh->attrs[0] = attribute;
    fresh->count = 1;
    fresh->attrs[1] = static_cast<std::uint8_t>(attribute & kHeaderBit);  // callers rewrite it
    chunk->nextChunk = fresh;
    state.currentChunk = fresh;
    newSpareChunk(state);
    return;
  }
  chunk->chars[chunk->count] = character;
  chunk->attrs[chunk->count] = attribute;
  chunk->count = static_cast<std::int16_t>(chunk->count + 1);
}

void normaliseRuns(EditorState& state, int index) {
  LineChunk* chunk = state.currentChunk;
  const std::uint8_t v = chunk->attrs[index];
  bool propagating = hasBoundedBit(v);
  int q = index;
  for (;;) {
    --q;
    while (q < 0) {
      if (chunk == state.currentLineHead) return;
      chunk = chunk->prevChunk;
      q = chunk->count - 1;
    }
    std::uint8_t& a = chunk->attrs[q];
    if (hasBoundedBit(a)) {
      if (propagating) return;
      if (a == v + 1) {
        a = v;  // same kind as the cell at index: merge into its run
        continue;
      }
      return;
    }
    if (!propagating && a == v) continue;
    a = static_cast<std::uint8_t>(a + 1);
    propagating = true;
  }
}

}  // namespace kelmet
