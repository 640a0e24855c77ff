// Store steps of the history: reading a stretch of lines as items, and replacing
// items at a place exactly, without any of the editing rules (no bounded runs, no
// run repair, no marks). Only the history uses them: what it puts back was a
// normalised form before, so nothing needs repair.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kelmet/document/form_position.h"
#include "kelmet/document/line_chunk.h"

namespace kelmet {

struct EditorState;

// An item: a cell is (attribute << 8 | character); a line end is
// ((end-of-line attribute | kItemLineEnd) << 8).
inline constexpr std::uint8_t kItemLineEnd = 0x10;
inline std::uint16_t cellItem(std::uint8_t character, CellAttribute attribute) {
  return static_cast<std::uint16_t>(attribute.bits() << 8 | character);
}
inline std::uint16_t lineEndItem(std::uint8_t endOfLine) {
  return static_cast<std::uint16_t>((endOfLine | kItemLineEnd) << 8);
}
inline bool isLineEnd(std::uint16_t item) { return ((item >> 8) & kItemLineEnd) != 0; }
inline std::uint8_t itemAttribute(std::uint16_t item) { return static_cast<std::uint8_t>((item >> 8) & 0x0F); }
inline std::uint8_t itemCharacter(std::uint16_t item) { return static_cast<std::uint8_t>(item & 0xFF); }
inline bool hasLineEnd(const std::uint16_t* items, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (isLineEnd(items[i])) return true;
  return false;
}

// A place in the store: line `line` with head `head`, and the item at a column of
// it: the cell chunk->chars[index], or the line's end when index is the count of
// the line's last chunk.
struct StorePlace {
  LineChunk* head = nullptr;
  LineNumber line = 0;
  LineChunk* chunk = nullptr;
  int index = 0;
};

// The head of line `line`, walked to from the nearest place known: line 1, the
// last line, `hint` (may be null) and, with useWindow, the window's top line
// (only while the window fields agree with the store, not during a replay). Null
// when the form has no such line.
LineChunk* lineHeadNear(const EditorState& state, LineNumber line, const StorePlace* hint, bool useWindow);

// The place of (line, column); the column must not lie past the line's end.
// False when the form has no such place.
bool placeAt(const EditorState& state, LineNumber line, TextColumn column, const StorePlace* hint, StorePlace& place);

// Appends the items of `lineCount` lines from `head` to `items`, each line closed
// by its line end.
void readLines(LineChunk* head, std::int32_t lineCount, std::vector<std::uint16_t>& items);

// Removes `count` items from the place on; a line end removed joins the next line.
// False when the form ends first.
bool removeItems(EditorState& state, StorePlace& place, std::size_t count);

// Inserts one item before the place; the place stays after it.
void insertItem(EditorState& state, StorePlace& place, std::uint16_t item);

// The end-of-line attribute of the form's last line, found from the place on.
void setLastLineEnd(StorePlace& place, std::uint8_t endOfLine);

}  // namespace kelmet
