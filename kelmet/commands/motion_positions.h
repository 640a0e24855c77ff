// Walking the positions of one line for the motion scans: every cell with its own
// attribute, then the end position, whose attribute is the line's end-of-line
// attribute. The walk follows the chunk chain, passing over empty chunks, and
// counts columns as it goes.
#pragma once

#include <cstdint>

#include "kelmet/document/editor_state.h"
#include "kelmet/document/line_chunk.h"

namespace kelmet::motion {

struct LinePosition {
  LineChunk* chunk = nullptr;  // holds the cell; the line's last chunk at the end position
  int index = 0;               // cell index in chunk; chunk->count at the end position
  std::int32_t column = 0;

  // After settle(), index == count happens only in the line's last chunk.
  bool atEnd() const { return index == chunk->count; }
  // The cell's attribute, or the end slot (the end-of-line attribute) at the end.
  std::uint8_t attribute() const { return chunk->attrs[index]; }

  // Moves off the end slot of a chunk that is not the line's last.
  void settle() {
    while (index == chunk->count && chunk->nextChunk != nullptr) {
      chunk = chunk->nextChunk;
      index = 0;
    }
  }
  // One position right; not at the end position.
  void advance() {
    ++index;
    ++column;
    settle();
  }
  // One position left; column must be above 0, so a cell exists before it.
  void retreat() {
    --column;
    while (index == 0) {
      chunk = chunk->prevChunk;
      index = chunk->count;
    }
    --index;
  }
};

inline LinePosition lineStart(LineChunk* head) {
  LinePosition p{head, 0, 0};
  p.settle();
  return p;
}

// The cursor's position from the location fields; the cursor must stand on a
// cell or on the end position (chunkRemainder >= 0).
inline LinePosition cursorPosition(const EditorState& state) {
  return LinePosition{state.currentChunk, state.currentChunk->count - state.chunkRemainder,
                      state.cursorColumn};
}

// The line's length, counted from a position on it.
inline std::int32_t lineLengthFrom(const LinePosition& p) {
  std::int32_t length = p.column + (p.chunk->count - p.index);
  for (LineChunk* c = p.chunk->nextChunk; c != nullptr; c = c->nextChunk) length += c->count;
  return length;
}

// Open positions: in fill mode those without the header bit, in layout mode all.
inline bool isOpen(const EditorState& state, std::uint8_t attribute) {
  return state.layoutMode || !hasHeaderBit(attribute);
}

// A refused motion: the cursor goes back to where it was when the key was read.
void refuse(EditorState& state);

}  // namespace kelmet::motion
