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
  state.document.layoutMode = !state.document.layoutMode;
  if (state.document.layoutMode) {
    writeText(state.view, state.view.layout.layoutHintCell(), texts::kLayoutHint);
  } else {
    blankCells(state.view, state.view.layout.layoutHintCell(), kLayoutHintLength);
    state.document.selEnd = state.document.selStart;
    locateCursor(state);
    if (hasHeaderBit(cursorPosition(state.document).attribute())) nextField(state, true);
  }
  requestFullRedraw(state.view);
}

// attribute: the kind the marked cells get (0 or 2); other: the opposite kind,
// whose end-of-line attribute means free columns must become real spaces.
void markSelection(EditorState& state, std::uint8_t attribute, std::uint8_t other) {
  if (!state.document.layoutMode) return;
  const bool none = state.document.selStart == state.document.selEnd;
  LineChange change(state, none ? state.document.cursorLine : state.document.selStart.line, none ? state.document.cursorLine : state.document.selEnd.line);
  noteEdit(state);

  if (state.document.selStart == state.document.selEnd) {
    locateCursor(state);
    state.document.selStart = Mark{state.document.cursorLine, state.document.cursorColumn};
    state.document.selEnd = Mark{state.document.cursorLine, state.document.cursorColumn + 1};
    state.document.cursorColumn += 1;
    followCursorHorizontally(state);
  } else {
    bringLineIntoWindow(state, state.document.selStart.line);
    state.document.cursorLine = state.document.selStart.line;
    state.document.cursorColumn = state.document.selStart.column;
    locateCursor(state);
    followCursorHorizontally(state);
  }

  // The walk starts at selStart, where the cursor now stands.
  LinePosition at = cursorPosition(state.document);
  if (at.atEnd()) {
    // selStart in the free columns: they keep the other kind up to it.
    if (at.attribute() == other) appendSpaces(state, -state.document.chunkRemainder, other);
    at = LinePosition::endIn(state.document.currentChunk, state.document.selStart.column);
  }

  bool firstLine = true;
  for (;;) {
    if (!at.atEnd()) {
      if (state.document.selStart == state.document.selEnd) break;
      at.setAttribute(attribute);
      state.document.selStart.column += 1;
      at.advance();
      continue;
    }
    // The line's end position.
    if (state.document.selStart.line == state.document.selEnd.line || nextLineOf(state.document.currentLineHead) == nullptr) {
      const std::int32_t missing = state.document.selEnd.column - state.document.selStart.column;
      if (state.document.selStart.line == state.document.selEnd.line && missing > 0 && at.attribute() == other) {
        state.document.currentChunk = at.chunk;
        appendSpaces(state, missing, attribute);
        at = LinePosition::endIn(state.document.currentChunk, state.document.selEnd.column);
      }
      state.document.selStart = state.document.selEnd;
      break;
    }
    at.setAttribute(attribute);  // the end-of-line attribute
    state.document.currentChunk = at.chunk;
    if (firstLine) normaliseRuns(state, at.index);
    firstLine = false;
    state.document.currentLineHead = nextLineOf(state.document.currentLineHead);
    at = LinePosition::start(state.document.currentLineHead);
    state.document.selStart = Mark{state.document.selStart.line + 1, 0};
  }
  state.document.currentChunk = at.chunk;
  normaliseRuns(state, at.index);
}

void markHeaderCommand(EditorState& state) { markSelection(state, kHeaderBit, 0); }
void markColumnCommand(EditorState& state) { markSelection(state, 0, kHeaderBit); }

}  // namespace kelmet
