// F6 switches between fill mode and layout mode; F7 and F8 turn the selection (or
// the cell under the cursor) into header or column cells, filling free columns
// with spaces where the change of kind must start or end, and repairing the runs.
#include "kelmet/commands/marking.h"

#include "kelmet/commands/motion.h"
#include "kelmet/commands/selection.h"
#include "kelmet/document/cursor.h"
#include "kelmet/document/editor_state.h"
#include "kelmet/document/line_chunk.h"
#include "kelmet/io/screen.h"
#include "kelmet/io/texts.h"

namespace kelmet {

namespace {

inline constexpr int kLayoutHintCell = 1977;
inline constexpr int kLayoutHintLength = sizeof(texts::kLayoutHint) - 1;

// Appends `count` cells (character 32, attribute) at the end of the current line
// (currentChunk its last chunk), keeping the end-of-line attribute `endOfLine`.
void appendSpaces(EditorState& state, std::int32_t count, std::uint8_t attribute, std::uint8_t endOfLine) {
  for (std::int32_t i = 0; i < count; ++i) {
    appendCell(state, ' ', attribute);
    state.charCount += 1;
  }
  endSlot(state.currentChunk) = endOfLine;
}

// After the chunk's last cell: on to the next chunk that has cells, if any.
void settle(EditorState& state, int& index) {
  while (index >= state.currentChunk->count && state.currentChunk->nextChunk != nullptr) {
    index -= state.currentChunk->count;
    state.currentChunk = state.currentChunk->nextChunk;
  }
}

}  // namespace

void toggleLayoutMode(EditorState& state) {
  state.layoutMode = !state.layoutMode;
  if (state.layoutMode) {
    writeText(state, kLayoutHintCell, texts::kLayoutHint);
  } else {
    blankCells(state, kLayoutHintCell, kLayoutHintLength);
    state.selEnd = state.selStart;
    locateCursor(state);
    const std::uint8_t here = state.currentChunk->attrs[state.chunkOffset];
    if (hasHeaderBit(here)) nextField(state, true);
  }
  state.refreshRows = 25;
}

// attribute: the kind the marked cells get (0 or 2); other: the opposite kind,
// whose end-of-line attribute means free columns must become real spaces.
void markSelection(EditorState& state, std::uint8_t attribute, std::uint8_t other) {
  if (!state.layoutMode) return;
  markModified(state);

  if (state.selStart == state.selEnd) {
    locateCursor(state);
    state.selStart = Mark{state.cursorLine, state.cursorColumn};
    state.selEnd = Mark{state.cursorLine, state.cursorColumn + 1};
    state.cursorColumn += 1;
    followCursorHorizontally(state);
  } else {
    bringLineIntoWindow(state, state.selStart.line);
    state.cursorLine = state.selStart.line;
    state.cursorColumn = state.selStart.column;
    locateCursor(state);
    followCursorHorizontally(state);
  }

  // The walk runs on the location fields, starting at selStart.
  int index = state.chunkOffset;
  if (state.chunkRemainder <= 0) {
    // selStart in the free columns: they keep the other kind up to it.
    if (endSlot(state.currentChunk) == other) appendSpaces(state, -state.chunkRemainder, other, other);
    index = state.currentChunk->count;
  }

  bool firstLine = true;
  for (;;) {
    settle(state, index);
    if (index < state.currentChunk->count) {
      if (state.selStart == state.selEnd) break;
      state.currentChunk->attrs[index] = attribute;
      state.selStart.column += 1;
      ++index;
      continue;
    }
    // The line's end position.
    if (state.selStart.line == state.selEnd.line || state.currentLineHead->nextLine == nullptr) {
      const std::int32_t missing = state.selEnd.column - state.selStart.column;
      if (state.selStart.line == state.selEnd.line && missing > 0 && endSlot(state.currentChunk) == other) {
        appendSpaces(state, missing, attribute, other);
        index = state.currentChunk->count;
      }
      state.selStart = state.selEnd;
      break;
    }
    endSlot(state.currentChunk) = attribute;
    if (firstLine) normaliseRuns(state, index);
    firstLine = false;
    state.currentLineHead = state.currentLineHead->nextLine;
    state.currentChunk = state.currentLineHead;
    index = 0;
    state.selStart = Mark{state.selStart.line + 1, 0};
  }
  normaliseRuns(state, index);
}

void markHeaderCommand(EditorState& state) { markSelection(state, kHeaderBit, 0); }
void markColumnCommand(EditorState& state) { markSelection(state, 0, kHeaderBit); }

}  // namespace kelmet
