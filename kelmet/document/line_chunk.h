// The line and chunk store: the LineChunk record, the cell attribute bits, the
// spare chunk, appending cells and the run repair walk.
#pragma once

#include <cstdint>

namespace kelmet {

struct EditorState;

inline constexpr int kChunkCapacity = 35;

// Bits of a CellAttribute (values 0 to 3 inside a chunk).
inline constexpr std::uint8_t kBoundedBit = 1;
inline constexpr std::uint8_t kHeaderBit = 2;
// Added to a line break's end-of-line attribute in the cut buffer; never stored in a chunk.
inline constexpr std::uint8_t kJoinMarker = 0x10;

// Up to 35 cells of one line. Lines are chains of chunks; line heads are doubly
// linked through prevLine/nextLine. attrs[count] is the chunk's end slot, which in
// a line's last chunk holds the line's end-of-line attribute.
struct LineChunk {
  std::uint8_t chars[kChunkCapacity];
  std::uint8_t attrs[kChunkCapacity + 1];
  std::int16_t count;
  LineChunk* prevLine;
  LineChunk* nextLine;
  LineChunk* prevChunk;
  LineChunk* nextChunk;
};

inline bool hasHeaderBit(std::uint8_t attribute) { return (attribute & kHeaderBit) != 0; }
inline bool hasBoundedBit(std::uint8_t attribute) { return (attribute & kBoundedBit) != 0; }

// The end-of-line attribute of the line whose last chunk is `last`.
inline std::uint8_t& endSlot(LineChunk* chunk) { return chunk->attrs[chunk->count]; }

// The test hook of EditorState::allocationsBeforeFailure, asked before every
// chunk and clip-block allocation: false when this allocation is to fail.
bool allocationAllowed(EditorState& state);

// Allocation of one chunk through the state's allocation hook; nullptr when memory
// (or the hook) refuses. Every chunk of the store comes from here.
LineChunk* allocateChunk(EditorState& state);
void freeChunk(EditorState& state, LineChunk* chunk);

// Allocates the spare chunk in advance (count 0, nextChunk null). Ends in
// outOfMemory when the allocation fails.
void newSpareChunk(EditorState& state);

// Appends one cell at the end of currentChunk, which must be its line's last chunk.
// Opens a new chunk (the spare) when currentChunk is full. Does not write the end slot.
void appendCell(EditorState& state, std::uint8_t character, std::uint8_t attribute);

// Repairs the attributes before position index of currentChunk on its line so that
// the line is normalised again (runs alternate kinds, only the last run unbounded).
void normaliseRuns(EditorState& state, int index);

}  // namespace kelmet
