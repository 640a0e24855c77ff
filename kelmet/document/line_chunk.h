// The line and chunk store: the LineChunk record, the cell attribute bits, and
// the store steps that build lines: the spare chunk, appending cells, starting a
// line, laying loaded attributes over the cells, and the run repair walk. Only the
// document layer reads a chunk's fields; the layers above go through these steps
// and the line walker (line_walk.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelmet {

struct EditorState;
struct SessionState;
struct DocumentState;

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

// A cell's attribute where it travels beside the cell's character (a cell
// appended, a cut pair, a history item) or a count: a type of its own there, so
// that the two cannot change places in a call. The store keeps the plain bits.
class CellAttribute {
 public:
  constexpr explicit CellAttribute(std::uint8_t bits) : bits_(bits) {}
  constexpr std::uint8_t bits() const { return bits_; }

 private:
  std::uint8_t bits_;
};

inline bool hasHeaderBit(std::uint8_t attribute) { return (attribute & kHeaderBit) != 0; }
inline bool hasBoundedBit(std::uint8_t attribute) { return (attribute & kBoundedBit) != 0; }

// The chunk's end slot: in a line's last chunk, the line's end-of-line attribute.
inline std::uint8_t& endSlot(LineChunk* chunk) { return chunk->attrs[chunk->count]; }

// The test hook of SessionState::testHooks.allocationsBeforeFailure, asked before every
// chunk and clip-block allocation: false when this allocation is to fail.
bool allocationAllowed(SessionState& session);

// Allocation of one chunk through the state's allocation hook; nullptr when memory
// (or the hook) refuses. Every chunk of the store comes from here.
LineChunk* allocateChunk(EditorState& state);
void freeChunk(EditorState& state, LineChunk* chunk);

// Allocates the spare chunk in advance (count 0, nextChunk null). Ends in
// outOfMemory when the allocation fails.
void newSpareChunk(EditorState& state);

// Hands out the spare chunk, which is no longer the spare; the caller links it
// into the store completely and then calls newSpareChunk, so that a dump taken
// when that allocation fails finds a whole store.
LineChunk* takeSpareChunk(DocumentState& document);

// Links `fresh` into the chunk chain of a line right behind `chunk`.
inline void linkChunkAfter(LineChunk* chunk, LineChunk* fresh) {
  fresh->prevChunk = chunk;
  fresh->nextChunk = chunk->nextChunk;
  if (fresh->nextChunk != nullptr) fresh->nextChunk->prevChunk = fresh;
  chunk->nextChunk = fresh;
}

// Takes an emptied chunk that is not its line's head out of the line and frees
// it. Its end slot goes to its predecessor, so the line's end-of-line attribute
// survives when it was the last chunk. Returns the predecessor.
LineChunk* releaseEmptyChunk(EditorState& state, LineChunk* chunk);

// The steps that build a line at its end; currentChunk is the last chunk of the
// line being built (currentLineHead).
//
// Links the spare in behind currentChunk as the line's new last chunk, which
// becomes currentChunk (the test forms use it to store lines in short chunks).
void startNextChunk(EditorState& state);
// Appends one cell at the end of currentChunk, which must be its line's last chunk.
// Opens a new chunk (the spare) when currentChunk is full. Does not write the end slot.
void appendCell(EditorState& state, std::uint8_t character, CellAttribute attribute);
// Appends n cells of attribute 0 (a loaded text), filling chunks directly.
void appendCharacters(EditorState& state, const std::uint8_t* characters, std::size_t n);
// Appends as many of the n cells as the chunk has room for, of attribute 0, and
// says how many that was (0 when it is full).
std::size_t fillChunk(LineChunk* chunk, const std::uint8_t* characters, std::size_t n);
// Makes the chunk an empty line head with nothing linked to it (end-of-line
// attribute 0).
void clearLineHead(LineChunk* head);
// Appends count spaces of `attribute` at the cursor line's end, counting each in
// charCount as it is stored; the line keeps its end-of-line attribute.
void appendSpaces(EditorState& state, std::int32_t count, CellAttribute attribute);
// Sets the end-of-line attribute of the line being built.
void setEndOfLine(EditorState& state, std::uint8_t endOfLine);
// Starts an empty line after the one being built (the spare becomes its head,
// end-of-line attribute 0) and makes it currentLineHead and currentChunk; the line
// break counts in lineCount and charCount.
void startNextLine(EditorState& state);

// Links `fresh` into the line chain as the line after the one whose head is
// given, and counts the line break it makes.
void linkLineAfter(DocumentState& document, LineChunk* head, LineChunk* fresh);
// Takes the line after the one whose head is given out of the line chain, and
// uncounts its line break; its chunks are the caller's to join or free.
// Returns it (it must exist).
LineChunk* unlinkLineAfter(DocumentState& document, LineChunk* head);

// Lays the attribute file's runs over the loaded lines, from line 1 on, slot by
// slot: every chunk of a loaded line but its last holds 35 cells, so a run steps
// to the next chunk after 35 slots, and the 36 slots of a line's last chunk (its
// cells, then the end slot and beyond) are all a run can reach there.
class AttributeOverlay {
 public:
  explicit AttributeOverlay(LineChunk* firstLineHead) : head_(firstLineHead), chunk_(firstLineHead) {}
  // The next `count` slots get the attribute; what reaches past the line is ignored.
  void fill(int count, CellAttribute attribute);
  // The slot reached gets the end-of-line byte and the overlay moves to the next
  // line's first slot; false after the form's last line.
  bool endLine(std::uint8_t attribute);

 private:
  LineChunk* head_;
  LineChunk* chunk_;
  int index_ = 0;
};

// Repairs the attributes before position index of currentChunk on its line so that
// the line is normalised again (runs alternate kinds, only the last run unbounded).
void normaliseRuns(DocumentState& document, int index);


}  // namespace kelmet
