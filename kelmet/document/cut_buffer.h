// The cut buffer's storage: blocks of 20 (attribute, character) pairs chained to
// the older block, and the operation that appends one pair.
#pragma once

#include <cstdint>

#include "kelmet/document/line_chunk.h"

namespace kelmet {

struct EditorState;

inline constexpr int kClipBlockBytes = 40;  // 20 pairs

struct ClipBlock {
  std::uint8_t pairs[kClipBlockBytes];  // pair k: attribute at 2k, character at 2k + 1
  ClipBlock* older;
};

// Allocates one block (contents uninitialised) through the allocation hook; ends
// in outOfMemory when that fails.
ClipBlock* newClipBlock(EditorState& state);
void freeClipBlock(EditorState& state, ClipBlock* block);

// Appends one pair, opening a new newest block when the newest is full.
void pushCutPair(EditorState& state, std::uint8_t character, CellAttribute attribute);
// A line break's pair: the end-of-line attribute of the line it ends, with kJoinMarker.
inline void pushCutLineBreak(EditorState& state, std::uint8_t endOfLine) {
  pushCutPair(state, 0, CellAttribute{static_cast<std::uint8_t>(endOfLine + kJoinMarker)});
}

}  // namespace kelmet
