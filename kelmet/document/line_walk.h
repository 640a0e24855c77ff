// The line walker: a position on one line of the chunk store, stepping over the
// cells in reading order. Every walk of a line's cells goes through it. Chunks
// need not be full and may be empty, so it steps by links, never by arithmetic
// on the column. A line's positions are its cells and then its end position,
// whose attribute is the line's end-of-line attribute.
#pragma once

#include <cstdint>
#include <span>

#include "kelmet/document/form_position.h"
#include "kelmet/document/line_chunk.h"

namespace kelmet {

// Where a column of a line falls: the chunk, and how many of its cells stand at
// the column and after it. Past the line's end the chunk is the line's last and
// the remainder is 0 or less (minus the free columns up to the column).
struct ColumnPlace {
  LineChunk* chunk;
  std::int32_t remainder;

  // The column's cell index in the chunk; the chunk's count past the line's end.
  int index() const { return remainder > 0 ? chunk->count - remainder : chunk->count; }
};
ColumnPlace placeOfColumn(LineChunk* head, TextColumn column);

struct LinePosition {
  LineChunk* chunk = nullptr;  // holds the cell; the line's last chunk at the end position
  int index = 0;               // cell index in chunk; chunk->count at the end position
  TextColumn column = 0;

  // Column 0 of the line whose head is given.
  static LinePosition start(LineChunk* head) {
    LinePosition p{head, 0, 0};
    p.settle();
    return p;
  }
  // The cell at `column`; past the line's end, the end position (keeping `column`).
  static LinePosition at(LineChunk* head, TextColumn column) {
    const ColumnPlace place = placeOfColumn(head, column);
    return LinePosition{place.chunk, place.index(), column};
  }

  // The end position of a line whose last chunk is given.
  static LinePosition endIn(LineChunk* lastChunk, TextColumn column) {
    return LinePosition{lastChunk, lastChunk->count, column};
  }

  bool atEnd() const { return index == chunk->count; }
  std::uint8_t character() const { return chunk->chars[index]; }
  // The cell's attribute, or the end-of-line attribute at the end position.
  std::uint8_t attribute() const { return chunk->attrs[index]; }
  void setCharacter(std::uint8_t character) const { chunk->chars[index] = character; }
  // At the end position this sets the line's end-of-line attribute.
  void setAttribute(std::uint8_t attribute) const { chunk->attrs[index] = attribute; }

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
  // The characters from here to the end of this position's chunk (for scans that
  // look at many cells at once), and the step over n of them.
  std::span<const std::uint8_t> restOfChunk() const {
    return {chunk->chars + index, static_cast<std::size_t>(chunk->count - index)};
  }
  std::span<const std::uint8_t> restOfChunkAttributes() const {
    return {chunk->attrs + index, static_cast<std::size_t>(chunk->count - index)};
  }
  void skip(int n) {
    index += n;
    column += n;
    settle();
  }
  // n positions right, across chunks; not past the line's end.
  void advanceBy(std::int32_t n) {
    column += n;
    while (n > chunk->count - index) {
      n -= chunk->count - index;
      chunk = chunk->nextChunk;
      index = 0;
    }
    index += n;
    settle();
  }

  // The line's length, counted from this position: the column of its end position.
  TextColumn lineLength() const {
    TextColumn length = column + (chunk->count - index);
    for (const LineChunk* c = chunk->nextChunk; c != nullptr; c = c->nextChunk) length += c->count;
    return length;
  }
  // The column after the run this cell starts or continues: the first position
  // of another attribute, or the line's end.
  TextColumn runEnd() const {
    const std::uint8_t run = attribute();
    LinePosition probe = *this;
    while (!probe.atEnd() && probe.attribute() == run) probe.advance();
    return probe.column;
  }

  // Moves off the end slot of a chunk that is not the line's last.
  void settle() {
    while (index == chunk->count && chunk->nextChunk != nullptr) {
      chunk = chunk->nextChunk;
      index = 0;
    }
  }
};

// The line after / before the one whose head is given (nullptr at the form's ends).
inline LineChunk* nextLineOf(const LineChunk* head) { return head->nextLine; }
inline LineChunk* previousLineOf(const LineChunk* head) { return head->prevLine; }

}  // namespace kelmet
