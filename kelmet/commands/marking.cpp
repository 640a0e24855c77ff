// F6 switches between fill mode and layout mode; F7 and F8 turn the selection (or
// the cell under the cursor) into header or column cells, filling free columns
// with spaces where the change of kind must start or end, and repairing the runs.
#include "kelmet/commands/marking.h"

#include "kelmet/commands/motion.h"
#include "kelmet/commands/selection.h"
#include "kelmet/document/cursor.h"
#include "kelmet/document/editor_state.h"
#include "kelmet/document/history.h"
#include "kelmet/document/line_walk.h"
#include "kelmet/io/screen.h"
#include "kelmet/io/texts.h"

namespace kelmet {

namespace {

inline constexpr int kLayoutHintLength = sizeof(texts::kLayoutHint) - 1;

}  // namespace

void toggleLayoutMode(EditorState& state) {
  state.layoutMode = !state.layoutMode;
  if (state.layoutMode) {
    writeText(state, state.layout.layoutHintCell(), texts::kLayoutHint);
  } else {
    blankCells(state, state.layout.layoutHintCell(), kLayoutHintLength);
    state.selEnd = state.selStart;
    locateCursor(state);
    if (hasHeaderBit(cursorPosition(state).attribute())) nextField(state, true);
  }
  requestFullRedraw(state);
}

// attribute: the kind the marked cells get (0 or 2); other: the opposite kind,
// whose end-of-line attribute means free columns must become real spaces.
void markSelection(EditorState& state, std::uint8_t attribute, std::uint8_t other) {
  if (!state.layoutMode) return;
  const bool none = state.selStart == state.selEnd;
  LineChange change(state, none ? state.cursorLine : state.selStart.line, none ? state.cursorLine : state.selEnd.line);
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

  // The walk starts at selStart, where the cursor now stands.
  LinePosition at = cursorPosition(state);
  if (at.atEnd()) {
    // selStart in the free columns: they keep the other kind up to it.
    if (at.attribute() == other) appendSpaces(state, -state.chunkRemainder, other);
    at = LinePosition::endIn(state.currentChunk, state.selStart.column);
  }

  bool firstLine = true;
  for (;;) {
    if (!at.atEnd()) {
      if (state.selStart == state.selEnd) break;
      at.setAttribute(attribute);
      state.selStart.column += 1;
      at.advance();
      continue;
    }
    // The line's end position.
    if (state.selStart.line == state.selEnd.line || nextLineOf(state.currentLineHead) == nullptr) {
      const std::int32_t missing = state.selEnd.column - state.selStart.column;
      if (state.selStart.line == state.selEnd.line && missing > 0 && at.attribute() == other) {
        state.currentChunk = at.chunk;
        appendSpaces(state, missing, attribute);
        at = LinePosition::endIn(state.currentChunk, state.selEnd.column);
      }
      state.selStart = state.selEnd;
      break;
    }
    at.setAttribute(attribute);  // the end-of-line attribute
    state.currentChunk = at.chunk;
    if (firstLine) normaliseRuns(state, at.index);
    firstLine = false;
    state.currentLineHead = nextLineOf(state.currentLineHead);
    at = LinePosition::start(state.currentLineHead);
    state.selStart = Mark{state.selStart.line + 1, 0};
  }
  state.currentChunk = at.chunk;
  normaliseRuns(state, at.index);
}

void markHeaderCommand(EditorState& state) { markSelection(state, kHeaderBit, 0); }
void markColumnCommand(EditorState& state) { markSelection(state, 0, kHeaderBit); }

}  // namespace kelmet
