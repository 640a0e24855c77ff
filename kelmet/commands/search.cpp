// Search and replace-all over the line store. The search scans the chunk chains
// from the window's top line; a replace run makes every match line the top line,
// so each search goes on from the last match and the run is linear in the form.
#include "kelmet/commands/search.h"

#include <cstdint>
#include <cstring>

#include "kelmet/document/cursor.h"
#include "kelmet/document/deletion.h"
#include "kelmet/document/editor_state.h"
#include "kelmet/document/insertion.h"
#include "kelmet/document/line_chunk.h"
#include "kelmet/io/keyboard.h"

namespace kelmet {

namespace {

inline constexpr int kSearchField = 10;
inline constexpr int kReplaceField = 32;

// A cell's place while scanning one line.
struct CellPlace {
  LineChunk* chunk;
  int index;
  std::int32_t column;
};

// Scans one line for the search text. firstColumn: the first column a match may
// start at (cells before it take part in no match). Returns the match's first
// column, or -1.
std::int32_t scanLine(LineChunk* head, const std::uint8_t* pattern, int length, std::int32_t firstColumn,
                      bool skipHeaders) {
  LineChunk* chunk = head;
  int index = 0;
  std::int32_t column = 0;
  int matched = 0;
  CellPlace first{nullptr, 0, 0};
  for (;;) {
    if (index >= chunk->count) {
      chunk = chunk->nextChunk;
      if (chunk == nullptr) return -1;
      index = 0;
      continue;
    }
    if (matched == 0) {
      // Fast path: look for the first search character in the rest of the chunk.
      const void* hit = std::memchr(chunk->chars + index, pattern[0], static_cast<std::size_t>(chunk->count - index));
      if (hit == nullptr) {
        column += chunk->count - index;
        index = chunk->count;
        continue;
      }
      const int at = static_cast<int>(static_cast<const std::uint8_t*>(hit) - chunk->chars);
      column += at - index;
      index = at;
    }
    const bool matches = chunk->chars[index] == pattern[matched] &&
                         !(skipHeaders && hasHeaderBit(chunk->attrs[index])) && column >= firstColumn;
    if (matches) {
      if (matched == 0) first = CellPlace{chunk, index, column};
      if (++matched == length) return first.column;
      ++index;
      ++column;
    } else if (matched > 0) {
      // Restart at the cell after the candidate's first cell, wherever its chunk is.
      matched = 0;
      chunk = first.chunk;
      index = first.index + 1;
      column = first.column + 1;
    } else {
      ++index;
      ++column;
    }
  }
}

// Replace runs with an empty replacement: deleting in a bounded field closes it up
// with spaces, so when the field holds only spaces from the cursor on, the match
// would come back forever and the deletion would change nothing.
bool deletionChangesNothing(EditorState& state) {
  locateCursor(state);
  LineChunk* chunk = state.currentChunk;
  int index = state.chunkOffset;
  if (state.chunkRemainder <= 0 || !hasBoundedBit(chunk->attrs[index])) return false;
  const std::uint8_t attribute = chunk->attrs[index];
  for (;;) {
    if (index >= chunk->count) {
      chunk = chunk->nextChunk;
      if (chunk == nullptr) return true;
      index = 0;
      continue;
    }
    if (chunk->attrs[index] != attribute) return true;
    if (chunk->chars[index] != ' ') return false;
    ++index;
  }
}

}  // namespace

bool searchForward(EditorState& state) {
  const int length = state.searchLength;
  if (length > 0) {
    const std::uint8_t* pattern = state.promptText.data() + kSearchField;
    const bool skipHeaders = !state.layoutMode;
    LineChunk* head = state.topLineHead;
    std::int32_t line = state.topLine;
    // Lines above the cursor's line cannot hold a match.
    while (line < state.cursorLine && head->nextLine != nullptr) {
      head = head->nextLine;
      ++line;
    }
    for (; head != nullptr; head = head->nextLine, ++line) {
      std::int32_t firstColumn = 0;
      if (line == state.cursorLine) firstColumn = state.cursorColumn + (state.replaceAll ? 0 : 1);
      if (line < state.cursorLine) continue;
      const std::int32_t column = scanLine(head, pattern, length, firstColumn, skipHeaders);
      if (column >= 0) {
        state.cursorLine = line;
        state.cursorColumn = column;
        state.cursorRow = 2;
        state.topLineHead = head;
        followCursorHorizontally(state);
        return true;
      }
    }
  }
  beep(state);
  return false;
}

void runSearch(EditorState& state) {
  for (;;) {
    if (!searchForward(state) || !state.replaceAll) break;
    const int replaceLength = state.replaceLength;
    state.topLine = state.cursorLine;
    if (replaceLength == 0 && deletionChangesNothing(state)) {
      state.cursorColumn += 1;
      followCursorHorizontally(state);
      continue;
    }
    for (int i = 0; i < state.searchLength; ++i) {
      locateCursor(state);
      deleteUnderCursor(state);
    }
    locateCursor(state);
    for (int i = replaceLength - 1; i >= 0; --i)
      insertCell(state, InsertMode::typeInsert, state.promptText[kReplaceField + i]);
    state.cursorColumn += replaceLength;
  }
  // The cursor stands after the last replacement; keep it inside the window.
  followCursorHorizontally(state);
  state.refreshRows = 25;
}

}  // namespace kelmet
