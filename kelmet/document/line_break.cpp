// Changing the line structure: splitting the cursor's line at the cursor (Enter in
// layout mode, line breaks of a paste) and joining the next line onto it (the
// line-end step of deleteOrJoin in layout mode).
#include "kelmet/document/line_break.h"

#include <cstring>

#include "kelmet/document/cursor.h"
#include "kelmet/document/cut_buffer.h"
#include "kelmet/document/editor_state.h"
#include "kelmet/document/line_walk.h"

namespace kelmet {
namespace {

// Pads the cursor's line with spaces of its end-of-line attribute up to the cursor
// column; currentChunk is the line's last chunk.
void padToCursor(EditorState& state, std::uint8_t endOfLine) {
  appendSpaces(state, state.document.freeColumnsToCursor(), CellAttribute{endOfLine});
  state.document.chunkRemainder = 0;
}

}  // namespace

void splitLine(EditorState& state) {
  DocumentState& document = state.document;
  LineChunk* fresh = nullptr;  // the spare, becoming the new line's head
  int moved = 0;
  if (!document.cursorOnCell()) {
    const std::uint8_t endOfLine = endSlot(document.currentChunk);
    padToCursor(state, endOfLine);
    fresh = takeSpareChunk(document);  // after the padding, which may have taken one
    fresh->attrs[0] = endOfLine;
    fresh->nextChunk = nullptr;
  } else {
    LineChunk* chunk = document.currentChunk;
    moved = document.chunkRemainder;
    const int kept = chunk->count - moved;
    fresh = takeSpareChunk(document);
    // The cells from the cursor on and the old end slot start the new line, and
    // the rest of the chain follows them.
    std::memcpy(fresh->chars, chunk->chars + kept, moved);
    std::memcpy(fresh->attrs, chunk->attrs + kept, moved + 1);
    fresh->nextChunk = chunk->nextChunk;
    if (fresh->nextChunk != nullptr) fresh->nextChunk->prevChunk = fresh;
    chunk->nextChunk = nullptr;
    chunk->count = static_cast<std::int16_t>(kept);
    // The split cell's attribute stays behind as the first line's end-of-line
    // attribute; as the line's last run it must not be bounded.
    std::uint8_t& endOfLine = chunk->attrs[kept];
    if (hasBoundedBit(endOfLine)) {
      endOfLine = static_cast<std::uint8_t>(endOfLine & ~kBoundedBit);
      normaliseRuns(document, kept);
    }
  }

  fresh->count = static_cast<std::int16_t>(moved);
  fresh->prevChunk = nullptr;
  linkLineAfter(document, document.currentLineHead, fresh);
  document.chunkOffset = document.currentChunk->count;
  document.chunkRemainder = 0;  // the cursor column is the first line's end now

  // Both lines are complete and linked before the replacement spare is sought.
  newSpareChunk(state);
  moveMarksAfterSplit(document, document.selStart);
  moveMarksAfterSplit(document, document.selEnd);
}

std::int32_t splitReachBack(const DocumentState& document) {
  if (!document.cursorOnCell()) return 0;
  LinePosition cell = cursorPosition(document);
  if (!hasBoundedBit(cell.attribute())) return 0;
  // The walk normaliseRuns makes from the first line's new end-of-line attribute,
  // without its writes (which change no decision it takes later).
  const std::uint8_t endOfLine = static_cast<std::uint8_t>(cell.attribute() & ~kBoundedBit);
  bool propagating = false;
  std::int32_t reach = 0;
  while (cell.column > 0) {
    cell.retreat();
    const std::uint8_t a = cell.attribute();
    if (hasBoundedBit(a)) {
      if (propagating || a != endOfLine + 1) break;
    } else if (propagating || a != endOfLine) {
      propagating = true;
    }
    ++reach;
  }
  return reach;
}

void joinNextLine(EditorState& state, bool save) {
  DocumentState& document = state.document;
  moveMarksAfterJoin(document, document.selStart);
  moveMarksAfterJoin(document, document.selEnd);
  const std::uint8_t endOfLine = endSlot(document.currentChunk);
  if (save) pushCutLineBreak(state, endOfLine);
  padToCursor(state, endOfLine);

  LineChunk* last = document.currentChunk;
  LineChunk* joined = unlinkLineAfter(document, document.currentLineHead);
  last->nextChunk = joined;
  if (joined->count == 0) {
    // An empty head brings no cells: it goes, and its end slot becomes the line's.
    endSlot(last) = joined->attrs[0];
    last->nextChunk = joined->nextChunk;
    freeChunk(state, joined);
  }

  if (last->nextChunk != nullptr) {
    last->nextChunk->prevChunk = last;
    // The cursor stands on the first joined cell (passing over empty chunks).
    LineChunk* chunk = last->nextChunk;
    while (chunk->count == 0 && chunk->nextChunk != nullptr) chunk = chunk->nextChunk;
    document.currentChunk = chunk;
    document.chunkRemainder = chunk->count;
    document.chunkOffset = 0;
    normaliseRuns(document, 0);
  } else {
    document.chunkRemainder = 0;
    document.chunkOffset = last->count;
    normaliseRuns(document, last->count);
  }
}

}  // namespace kelmet
