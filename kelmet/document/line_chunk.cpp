// The chunk store's primitives: allocation through the hook, the spare chunk,
// building lines at their end, the loaded attributes' overlay, and the backward
// run repair walk.
#include "kelmet/document/line_chunk.h"

#include <cstring>

#include "kelmet/document/editor_state.h"
#include "kelmet/document/emergency_exits.h"

namespace kelmet {

// Builds and relinks lines out of chunks, keeping one spare allocated ahead. A step that needs a
// chunk takes the spare, links it in, and only then allocates the next one, so a failed allocation
// finds the lines whole. Building works at currentChunk, whose end slot moves with its count and
// therefore has to be rewritten after cells are appended. Attributes arrive separately:
// AttributeOverlay lays them over cells already stored, and normaliseRuns mends them backwards
// after an edit. The allocation hook counts down to 0 and then refuses from there on; a negative
// count never refuses.
bool allocationAllowed(SessionState& session) {
  if (session.testHooks.allocationsBeforeFailure < 0) return true;
  if (session.testHooks.allocationsBeforeFailure == 0) return false;
  --session.testHooks.allocationsBeforeFailure;
  return true;
}

LineChunk* allocateChunk(EditorState& state) {
  if (!allocationAllowed(state.session)) return nullptr;
  return state.document.chunkPool.allocate();
}

void freeChunk(EditorState& state, LineChunk* chunk) { state.document.chunkPool.release(chunk); }

void newSpareChunk(EditorState& state) {
  LineChunk* chunk = allocateChunk(state);
  if (chunk == nullptr) outOfMemory(state);
  chunk->count = 0;
  chunk->nextChunk = nullptr;
  state.document.spareChunk = chunk;
}

LineChunk* takeSpareChunk(DocumentState& document) {
  LineChunk* spare = document.spareChunk;
  document.spareChunk = nullptr;
  return spare;
}

LineChunk* releaseEmptyChunk(EditorState& state, LineChunk* chunk) {
  LineChunk* predecessor = chunk->prevChunk;
  predecessor->nextChunk = chunk->nextChunk;
  if (chunk->nextChunk != nullptr) chunk->nextChunk->prevChunk = predecessor;
  // With count 0 the chunk's end slot is attrs[0]. If the chunk was in the middle of the line, the
  // copied value is not read as an attribute, because walkers step off such a slot.
  endSlot(predecessor) = chunk->attrs[0];
  freeChunk(state, chunk);
  return predecessor;
}

void startNextChunk(EditorState& state) {
  DocumentState& document = state.document;
  LineChunk* fresh = takeSpareChunk(document);
  fresh->prevChunk = document.currentChunk;
  fresh->nextChunk = nullptr;
  fresh->count = 0;
  // The line's end-of-line attribute has to move along, since the old chunk's end slot stops being
  // the line's end once a chunk follows it.
  fresh->attrs[0] = endSlot(document.currentChunk);
  document.currentChunk->nextChunk = fresh;
  document.currentChunk = fresh;
  newSpareChunk(state);
}

void appendCell(EditorState& state, std::uint8_t character, CellAttribute cellAttribute) {
  const std::uint8_t attribute = cellAttribute.bits();
  DocumentState& document = state.document;
  LineChunk* chunk = document.currentChunk;
  if (chunk->count == kChunkCapacity) {
    // Link the spare completely, and give it a valid cell and end slot, before the
    // next spare is allocated: a dump taken when that allocation fails then writes
    // this line with the cell in place.
    LineChunk* fresh = takeSpareChunk(document);
    fresh->prevChunk = chunk;
    fresh->nextChunk = nullptr;
    fresh->chars[0] = character;
    fresh->attrs[0] = attribute;
    fresh->count = 1;
    fresh->attrs[1] = static_cast<std::uint8_t>(attribute & kHeaderBit);  // callers rewrite it
    chunk->nextChunk = fresh;
    document.currentChunk = fresh;
    newSpareChunk(state);
    return;
  }
  chunk->chars[chunk->count] = character;
  // This overwrites the end slot. The new end slot lies one further on and holds nothing
  // meaningful until the caller sets it; attrs has one entry more than chars, so the slot exists
  // even at count 35.
  chunk->attrs[chunk->count] = attribute;
  chunk->count = static_cast<std::int16_t>(chunk->count + 1);
}

// With 10 cells present and n = 50, room is 25: 25 cells are stored, count becomes 35 and 25 is
// returned, leaving the caller to place the other 25. The end slot is not written.
std::size_t fillChunk(LineChunk* chunk, const std::uint8_t* characters, std::size_t n) {
  const std::size_t room = static_cast<std::size_t>(kChunkCapacity - chunk->count);
  const std::size_t k = n < room ? n : room;
  std::memcpy(chunk->chars + chunk->count, characters, k);
  std::memset(chunk->attrs + chunk->count, 0, k);
  chunk->count = static_cast<std::int16_t>(chunk->count + static_cast<int>(k));
  return k;
}

void clearLineHead(LineChunk* head) {
  head->prevLine = nullptr;
  head->nextLine = nullptr;
  head->prevChunk = nullptr;
  head->nextChunk = nullptr;
  head->count = 0;
  head->attrs[0] = 0;
}

// Alternates two steps: fillChunk tops up the current chunk, and appendCell opens the next one
// with a single cell. From an empty chunk, 80 characters go in as 35, 1 + 34 and 1 + 9. Neither
// charCount nor the end slot is updated here.
void appendCharacters(EditorState& state, const std::uint8_t* characters, std::size_t n) {
  while (n > 0) {
    if (state.document.currentChunk->count == kChunkCapacity) {
      appendCell(state, *characters, CellAttribute{0});  // takes the spare
      ++characters;
      --n;
      continue;
    }
    const std::size_t k = fillChunk(state.document.currentChunk, characters, n);
    characters += k;
    n -= k;
  }
}

void appendSpaces(EditorState& state, std::int32_t count, CellAttribute attribute) {
  DocumentState& document = state.document;
  // Read before the loop, because the first space stored in this chunk lands on this very slot. A
  // count of 0 or less appends nothing and writes the same value back.
  const std::uint8_t endOfLine = endSlot(document.currentChunk);
  for (std::int32_t i = 0; i < count; ++i) {
    ++document.charCount;
    appendCell(state, ' ', attribute);
  }
  endSlot(document.currentChunk) = endOfLine;
}

void setEndOfLine(EditorState& state, std::uint8_t endOfLine) { endSlot(state.document.currentChunk) = endOfLine; }

void startNextLine(EditorState& state) {
  DocumentState& document = state.document;
  // The new line is fully linked, with a valid end slot, before the next spare
  // is allocated.
  LineChunk* head = takeSpareChunk(document);
  clearLineHead(head);
  head->prevLine = document.currentLineHead;
  document.currentLineHead->nextLine = head;
  document.currentLineHead = head;
  document.currentChunk = head;
  ++document.lineCount;
  // A line break counts as two characters, as it does in linkLineAfter and unlinkLineAfter. Unlike
  // those two, this step leaves lastLineHead alone.
  document.charCount += 2;
  newSpareChunk(state);
}

void linkLineAfter(DocumentState& document, LineChunk* head, LineChunk* fresh) {
  fresh->nextLine = head->nextLine;
  if (fresh->nextLine != nullptr) fresh->nextLine->prevLine = fresh;
  fresh->prevLine = head;
  head->nextLine = fresh;
  if (document.lastLineHead == head) document.lastLineHead = fresh;
  document.lineCount += 1;
  document.charCount += 2;
}

LineChunk* unlinkLineAfter(DocumentState& document, LineChunk* head) {
  LineChunk* next = head->nextLine;
  head->nextLine = next->nextLine;
  if (next->nextLine != nullptr) next->nextLine->prevLine = head;
  if (document.lastLineHead == next) document.lastLineHead = head;
  document.lineCount -= 1;
  document.charCount -= 2;
  return next;
}

void AttributeOverlay::fill(int count, CellAttribute attribute) {
  while (count > 0) {
    // The step to the next chunk waits until another slot is wanted, so index_ can rest at 35,
    // which is still a valid entry of attrs for endLine to write. A run of 40 over chunks of 35
    // and 10 cells fills 35 slots, then 5, and leaves index_ at 5.
    if (index_ == kChunkCapacity) {
      if (chunk_->nextChunk == nullptr) return;  // past the line's last chunk
      chunk_ = chunk_->nextChunk;
      index_ = 0;
    }
    const int room = kChunkCapacity - index_;
    const int k = count < room ? count : room;
    std::memset(chunk_->attrs + index_, attribute.bits(), static_cast<std::size_t>(k));
    index_ += k;
    count -= k;
  }
}

bool AttributeOverlay::endLine(std::uint8_t attribute) {
  chunk_->attrs[index_] = attribute;
  head_ = head_->nextLine;
  if (head_ == nullptr) return false;
  chunk_ = head_;
  index_ = 0;
  return true;
}

// Walks left from the slot at index, whose value v stays as it is. If v is unbounded, bounded
// cells of its kind next to it join its run: 3 3 1 1 before v = 0 becomes 3 3 0 0. An unbounded
// cell of the other kind can no longer be in the last run, so it and the unbounded cells before it
// become bounded: 0 0 2 2 before v = 0 becomes 1 1 3 3. A bounded v starts directly in that second
// phase.
void normaliseRuns(DocumentState& document, int index) {
  LineChunk* chunk = document.currentChunk;
  const std::uint8_t v = chunk->attrs[index];
  bool propagating = hasBoundedBit(v);
  int q = index;
  for (;;) {
    --q;
    // Loops because chunks may be empty: a count of 0 gives q = -1 again. currentLineHead must be
    // the head of currentChunk's line, as reaching it is what ends the walk at column 0.
    while (q < 0) {
      if (chunk == document.currentLineHead) return;
      chunk = chunk->prevChunk;
      q = chunk->count - 1;
    }
    std::uint8_t& a = chunk->attrs[q];
    if (hasBoundedBit(a)) {
      // Once bounding has begun, the first cell already bounded ends the repair; what lies before
      // it is taken to be normalised already.
      if (propagating) return;
      if (a == v + 1) {
        a = v;  // same kind as the cell at index: merge into its run
        continue;
      }
      return;
    }
    if (!propagating && a == v) continue;
    // The bounded bit is known to be clear here, so adding 1 sets it and keeps the kind: 0 becomes
    // 1, 2 becomes 3.
    a = static_cast<std::uint8_t>(a + 1);
    propagating = true;
  }
}

}  // namespace kelmet
