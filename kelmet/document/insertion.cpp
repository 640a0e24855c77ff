// Putting one character at the cursor: appending past the line's end, overwrite,
// the field-bounded insertion that keeps a bounded run's width, and the plain
// insertion that grows the line (spilling a full chunk's last cell onwards).
#include "kelmet/document/insertion.h"

#include <cstring>

#include "kelmet/document/cursor.h"
#include "kelmet/document/editor_state.h"
#include "kelmet/document/line_walk.h"

namespace kelmet {
namespace {

// At or past the line's end: pad with spaces to the cursor column, then append
// the character; all of them take the end-of-line attribute, which stays.
// charCount grows with every cell as it is stored, so that it matches the store
// should an allocation on the way end the program.
void appendAtLineEnd(EditorState& state, Insertion mode, std::uint8_t character) {
  DocumentState& document = state.document;
  const std::uint8_t endOfLine = endSlot(document.currentChunk);
  appendSpaces(state, document.freeColumnsToCursor(), CellAttribute{endOfLine});
  ++document.charCount;
  appendCell(state, character, CellAttribute{endOfLine});
  document.chunkRemainder = 1;
  document.chunkOffset = document.currentChunk->count - 1;
  endSlot(document.currentChunk) = endOfLine;
  if (mode != Insertion::overwrite) {
    shiftMarksOnLine(document, document.selStart, +1);
    shiftMarksOnLine(document, document.selEnd, +1);
  }
}

// Inside a bounded run: the character goes in at the cursor's cell and every
// character of the run behind it moves one cell right; the run's last character
// is lost, and returned.
std::uint8_t insertIntoField(DocumentState& document, LinePosition cell, std::uint8_t character) {
  const std::uint8_t runAttribute = cell.attribute();
  std::uint8_t inHand = character;
  do {
    const std::uint8_t pushedOn = cell.character();
    cell.setCharacter(inHand);
    inHand = pushedOn;
    cell.advance();
  } while (!cell.atEnd() && cell.attribute() == runAttribute);
  const TextColumn fieldEnd = cell.column;
  shiftMarksInField(document, document.selStart, +1, fieldEnd);
  shiftMarksInField(document, document.selEnd, +1, fieldEnd);
  return inHand;
}

// Makes room at offset of a full chunk: its last cell moves to the front of the
// following chunk, or of the spare linked in after it. Returns whether the spare
// was taken; the caller replaces it once the insertion is complete.
bool spillLastCell(EditorState& state, LineChunk* chunk) {
  LineChunk* following = chunk->nextChunk;
  const std::uint8_t lastCharacter = chunk->chars[kChunkCapacity - 1];
  const std::uint8_t lastAttribute = chunk->attrs[kChunkCapacity - 1];
  if (following != nullptr && following->count < kChunkCapacity) {
    std::memmove(following->chars + 1, following->chars, following->count);
    std::memmove(following->attrs + 1, following->attrs, following->count + 1);  // with the end slot
    following->chars[0] = lastCharacter;
    following->attrs[0] = lastAttribute;
    following->count = static_cast<std::int16_t>(following->count + 1);
    return false;
  }
  LineChunk* fresh = takeSpareChunk(state.document);
  fresh->chars[0] = lastCharacter;
  fresh->attrs[0] = lastAttribute;
  fresh->count = 1;
  // As the line's new last chunk it carries the end-of-line attribute; between
  // two full chunks its end slot means nothing but is still defined.
  fresh->attrs[1] = following == nullptr ? chunk->attrs[kChunkCapacity] : lastAttribute;
  linkChunkAfter(chunk, fresh);
  return true;
}

// An unbounded cell (or a paste in layout mode): the line grows by one cell. The
// new character takes the attribute of the character it is inserted before.
void insertPlainly(EditorState& state, LineChunk* chunk, int offset, std::uint8_t character) {
  DocumentState& document = state.document;
  bool tookSpare = false;
  if (chunk->count < kChunkCapacity) {
    std::memmove(chunk->chars + offset + 1, chunk->chars + offset, chunk->count - offset);
    std::memmove(chunk->attrs + offset + 1, chunk->attrs + offset, chunk->count - offset + 1);
    chunk->count = static_cast<std::int16_t>(chunk->count + 1);
    ++document.chunkRemainder;
  } else {
    tookSpare = spillLastCell(state, chunk);
    const int shifted = kChunkCapacity - 1 - offset;
    std::memmove(chunk->chars + offset + 1, chunk->chars + offset, shifted);
    std::memmove(chunk->attrs + offset + 1, chunk->attrs + offset, shifted);
  }
  chunk->chars[offset] = character;
  ++document.charCount;
  shiftMarksOnLine(document, document.selStart, +1);
  shiftMarksOnLine(document, document.selEnd, +1);
  // The taken spare is linked and the insertion complete: if no replacement can
  // be had, the emergency dump writes the line with the new character in place.
  if (tookSpare) newSpareChunk(state);
}

// Which of the four ways a character goes in at the cursor.
enum class Way { append, overwrite, intoField, plainly };

Way wayOf(const DocumentState& document, Insertion mode) {
  if (!document.cursorOnCell()) return Way::append;
  if (mode == Insertion::overwrite) return Way::overwrite;
  const std::uint8_t attribute = document.currentChunk->attrs[document.cursorCellIndex()];
  if (hasBoundedBit(attribute) && (mode == Insertion::typed || !document.layoutMode)) return Way::intoField;
  return Way::plainly;
}

}  // namespace

LinePosition insertCell(EditorState& state, Insertion mode, std::uint8_t character, bool* lostCharacter) {
  DocumentState& document = state.document;
  const Way way = wayOf(document, mode);
  bool lost = false;
  if (way == Way::append) {
    appendAtLineEnd(state, mode, character);
  } else {
    LineChunk* chunk = document.currentChunk;
    const int offset = document.cursorCellIndex();
    document.chunkOffset = offset;
    if (way == Way::overwrite)
      chunk->chars[offset] = character;
    else if (way == Way::intoField)
      lost = insertIntoField(document, LinePosition{chunk, offset, document.cursorColumn}, character) != ' ';
    else
      insertPlainly(state, chunk, offset, character);
  }
  if (lostCharacter != nullptr) *lostCharacter = lost;
  return LinePosition{document.currentChunk, document.chunkOffset, document.cursorColumn};
}

EditReach insertionReach(const EditorState& state, Insertion mode) {
  const DocumentState& document = state.document;
  switch (wayOf(document, mode)) {
    case Way::append:
    case Way::plainly:
      return EditReach{};
    case Way::overwrite:
      return EditReach{0, 1, Moved::none};
    case Way::intoField:
      break;
  }
  const std::int32_t cells = (cursorPosition(document).runEnd() - document.cursorColumn).value();
  return EditReach{0, cells, cells > 1 ? Moved::right : Moved::none};
}

}  // namespace kelmet
