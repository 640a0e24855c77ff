// Reading lines as items and replacing items in place, for the history's replay.
// Insertion opens a gap at the place (the cells behind it move to a chunk of
// their own) and then only appends at a chunk's end, so a long stretch goes in at
// the cost of an append per item; removal takes whole stretches out of a chunk
// at once.
#include "kelmet/document/history_splice.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kelmet/document/editor_state.h"
#include "kelmet/document/line_chunk.h"
#include "kelmet/document/line_walk.h"
#include "kelmet/document/view_positions.h"

namespace kelmet {

namespace {

// Takes the spare for a new chunk; the caller links it completely and then calls
// newSpareChunk, so that a failing allocation finds the store whole.
LineChunk* takeSpare(EditorState& state) {
  LineChunk* fresh = takeSpareChunk(state.document);
  fresh->count = 0;
  fresh->nextChunk = nullptr;
  return fresh;
}

// Moves the place forward over chunk ends until it designates a cell or the
// line's end in its last chunk.
void settle(StorePlace& place) {
  while (place.index >= place.chunk->count && place.chunk->nextChunk != nullptr) {
    place.chunk = place.chunk->nextChunk;
    place.index = 0;
  }
}

// Makes the place the end of its chunk, with every item behind it in later
// chunks: the cells from the place on move to a chunk linked in after it.
void openGap(EditorState& state, StorePlace& place) {
  LineChunk* chunk = place.chunk;
  if (place.index >= chunk->count) return;
  if (place.index == 0 && chunk != place.head) {
    place.chunk = chunk->prevChunk;
    place.index = place.chunk->count;
    return;
  }
  const int moved = chunk->count - place.index;
  LineChunk* tail = takeSpare(state);
  std::memcpy(tail->chars, chunk->chars + place.index, moved);
  std::memcpy(tail->attrs, chunk->attrs + place.index, moved + 1);  // with the end slot
  tail->count = static_cast<std::int16_t>(moved);
  linkChunkAfter(chunk, tail);
  chunk->count = static_cast<std::int16_t>(place.index);
  chunk->attrs[place.index] = tail->attrs[moved];
  newSpareChunk(state);
}

// The cell an item holds, inserted before the place.
void insertCell(EditorState& state, StorePlace& place, std::uint16_t item) {
  LineChunk* chunk = place.chunk;
  if (chunk->count == kChunkCapacity) {
    LineChunk* fresh = takeSpare(state);
    fresh->attrs[0] = chunk->attrs[kChunkCapacity];
    linkChunkAfter(chunk, fresh);
    newSpareChunk(state);
    chunk = fresh;
  }
  const int at = chunk->count;
  const std::uint8_t endSlotValue = chunk->attrs[at];
  chunk->chars[at] = itemCharacter(item);
  chunk->attrs[at] = itemAttribute(item);
  chunk->count = static_cast<std::int16_t>(at + 1);
  chunk->attrs[at + 1] = endSlotValue;
  state.document.charCount += 1;
  place.chunk = chunk;
  place.index = at + 1;
}

// A line end at the place: the items behind it become the next line, the line
// before it ends with `endOfLine`.
void insertLineEnd(EditorState& state, StorePlace& place, std::uint8_t endOfLine) {
  LineChunk* chunk = place.chunk;
  LineChunk* head = place.head;
  LineChunk* fresh = chunk->nextChunk;
  const bool tookSpare = fresh == nullptr;
  if (tookSpare) {
    fresh = takeSpare(state);
    fresh->attrs[0] = chunk->attrs[chunk->count];
  }
  chunk->nextChunk = nullptr;
  chunk->attrs[chunk->count] = endOfLine;
  fresh->prevChunk = nullptr;
  linkLineAfter(state.document, head, fresh);
  if (tookSpare) newSpareChunk(state);
  place = StorePlace{fresh, place.line + 1, fresh, 0};
}

// Joins the next line onto the line at the place, which is at its end.
bool removeLineEnd(EditorState& state, StorePlace& place) {
  LineChunk* head = place.head;
  if (head->nextLine == nullptr) return false;
  LineChunk* chunk = place.chunk;
  LineChunk* next = unlinkLineAfter(state.document, head);
  if (state.view.topLineHead == next) state.view.topLineHead = head;
  if (state.document.currentLineHead == next) state.document.currentLineHead = head;
  if (next->count > 0) {
    chunk->nextChunk = next;
    next->prevChunk = chunk;
    return true;
  }
  // An empty head brings no cells: it goes, and what follows it (if anything)
  // joins the line; with nothing behind it its end slot is the line's.
  if (next->nextChunk == nullptr) {
    chunk->attrs[chunk->count] = next->attrs[0];
  } else {
    chunk->nextChunk = next->nextChunk;
    next->nextChunk->prevChunk = chunk;
  }
  if (state.document.currentChunk == next) state.document.currentChunk = chunk;
  freeChunk(state, next);
  return true;
}

}  // namespace

LineChunk* lineHeadNear(const EditorState& state, LineNumber line, const StorePlace* hint, bool useWindow) {
  if (line < 1 || line > state.document.lineCount) return nullptr;
  LineChunk* from = state.document.firstLineHead;
  LineNumber fromLine = 1;
  auto consider = [&](LineChunk* head, LineNumber number) {
    if (head != nullptr && std::abs((number - line).value()) < std::abs((fromLine - line).value())) {
      from = head;
      fromLine = number;
    }
  };
  if (useWindow) consider(state.view.topLineHead, topLineFor(state.document.cursorLine, state.view.cursorRow));
  consider(state.document.lastLineHead, state.document.lineCount);
  if (hint != nullptr) consider(hint->head, hint->line);
  while (fromLine < line && from != nullptr) {
    from = from->nextLine;
    ++fromLine;
  }
  while (fromLine > line && from != nullptr) {
    from = from->prevLine;
    --fromLine;
  }
  return from;
}

bool placeAt(const EditorState& state, LineNumber line, TextColumn column, const StorePlace* hint, StorePlace& place) {
  LineChunk* head = lineHeadNear(state, line, hint, false);
  if (head == nullptr || column < 0) return false;
  const LinePosition position = LinePosition::at(head, column);
  if (position.atEnd() && position.lineLength() != column) return false;  // past the line's end
  place = StorePlace{head, line, position.chunk, position.index};
  return true;
}

void readLines(LineChunk* head, std::int32_t lineCount, std::vector<std::uint16_t>& items) {
  for (std::int32_t i = 0; i < lineCount && head != nullptr; ++i, head = nextLineOf(head)) {
    LinePosition position = LinePosition::start(head);
    for (; !position.atEnd(); position.advance())
      items.push_back(cellItem(position.character(), CellAttribute{position.attribute()}));
    items.push_back(lineEndItem(position.attribute()));
  }
}

bool removeItems(EditorState& state, StorePlace& place, std::size_t count) {
  while (count > 0) {
    settle(place);
    LineChunk* chunk = place.chunk;
    if (place.index >= chunk->count) {
      if (!removeLineEnd(state, place)) return false;
      --count;
      continue;
    }
    const int taken = static_cast<int>(std::min<std::size_t>(count, static_cast<std::size_t>(chunk->count - place.index)));
    const int behind = chunk->count - place.index - taken;
    std::memmove(chunk->chars + place.index, chunk->chars + place.index + taken, behind);
    std::memmove(chunk->attrs + place.index, chunk->attrs + place.index + taken, behind + 1);  // with the end slot
    chunk->count = static_cast<std::int16_t>(chunk->count - taken);
    state.document.charCount -= taken;
    count -= static_cast<std::size_t>(taken);
    if (chunk->count == 0 && chunk != place.head) {
      const bool current = state.document.currentChunk == chunk;
      LineChunk* predecessor = releaseEmptyChunk(state, chunk);
      if (current) state.document.currentChunk = predecessor;
      place.chunk = predecessor;
      place.index = predecessor->count;
    }
  }
  return true;
}

void insertItem(EditorState& state, StorePlace& place, std::uint16_t item) {
  openGap(state, place);
  if (isLineEnd(item))
    insertLineEnd(state, place, itemAttribute(item));
  else
    insertCell(state, place, item);
}

void setLastLineEnd(StorePlace& place, std::uint8_t endOfLine) {
  LineChunk* head = place.head;
  while (head->nextLine != nullptr) head = head->nextLine;
  LineChunk* chunk = head;
  while (chunk->nextChunk != nullptr) chunk = chunk->nextChunk;
  chunk->attrs[chunk->count] = endOfLine;
}

}  // namespace kelmet
