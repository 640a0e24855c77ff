// The vertical scans behind Up, Down, PgUp, PgDn and the Ctrl motions: line by
// line, find the open position nearest to the column the cursor had when the key
// was read. Ties go to the left candidate; no column is remembered beyond one key.
#include <cstdlib>

#include "kelmet/commands/motion.h"
#include "kelmet/commands/motion_scan.h"

namespace kelmet {

namespace {



std::int64_t distance(std::int32_t from, std::int32_t to) {
  return std::llabs(static_cast<std::int64_t>(from) - to);
}

// Scans one line from p through its end position. Header positions clear
// selecting (fill mode); when candidates is set, the open positions compete for
// the nearest column. Returns true once the cursor column is settled.
bool scanLine(EditorState& state, LinePosition p, bool candidates) {
  // A line that offers no candidate matters only for a selection to clear.
  if (!candidates && (state.document.layoutMode || !state.document.selecting)) return false;
  const std::int32_t wanted = state.document.prevCursorColumn;
  bool haveBest = false;
  std::int32_t best = 0;
  for (;;) {
    if (!motion::isOpen(state.document, p.attribute())) {
      state.document.selecting = false;
      if (!candidates) return false;
    } else if (candidates) {
      if (!haveBest) {
        haveBest = true;
        best = p.column;
      } else if (distance(wanted, p.column) >= distance(wanted, best)) {
        state.document.cursorColumn = best;
        return true;
      } else {
        best = p.column;
      }
    }
    if (p.atEnd()) break;
    p.advance();
  }
  if (!haveBest) return false;
  // Nearest is the end position and the wanted column lies beyond it: keep the
  // column, in the free columns past the line's end.
  state.document.cursorColumn = (best == p.column && wanted > best) ? wanted : best;
  return true;
}

}  // namespace

void cursorDown(EditorState& state, std::int32_t limitLine) {
  LinePosition p;
  bool scanCursorLine = false;
  if (state.document.cursorColumn < 0) {
    // Ctrl-Home, Ctrl-PgUp: the scan starts before column 0 of currentLineHead.
    p = LinePosition::start(state.document.currentLineHead);
    scanCursorLine = true;
  } else if (state.document.chunkRemainder > 0) {
    p = cursorPosition(state.document);
    p.advance();
    scanCursorLine = true;
  }
  if (scanCursorLine && scanLine(state, p, state.document.cursorLine > limitLine)) return;
  for (;;) {
    LineChunk* next = nextLineOf(state.document.currentLineHead);
    if (next == nullptr) {
      motion::refuse(state);
      return;
    }
    ++state.document.cursorLine;
    state.document.currentLineHead = next;
    if (scanLine(state, LinePosition::start(next), state.document.cursorLine > limitLine)) return;
  }
}

void cursorUp(EditorState& state, std::int32_t limitLine) {
  for (;;) {
    if (scanLine(state, LinePosition::start(state.document.currentLineHead), state.document.cursorLine < limitLine))
      return;
    if (state.document.currentLineHead == state.document.firstLineHead) {
      motion::refuse(state);
      return;
    }
    --state.document.cursorLine;
    state.document.currentLineHead = previousLineOf(state.document.currentLineHead);
  }
}

}  // namespace kelmet
