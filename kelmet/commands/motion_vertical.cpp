// The vertical scans behind Up, Down, PgUp, PgDn and the Ctrl motions: line by
// line, find the open position nearest to the column the cursor had when the key
// was read. Ties go to the left candidate; no column is remembered beyond one key.
#include <cstdlib>

#include "kelmet/commands/motion.h"
#include "kelmet/commands/motion_scan.h"

namespace kelmet {
namespace {

std::int64_t distance(TextColumn from, TextColumn to) {
  return std::llabs(std::int64_t{from.value()} - to.value());
}

// Scans one line from p through its end position. Header positions clear
// selecting (fill mode); when candidates is set, the open positions compete for
// the nearest column. Returns true once the cursor column is settled.
bool scanLine(DocumentState& document, LinePosition p, bool candidates) {
  // A line that offers no candidate matters only for a selection to clear.
  if (!candidates && (document.layoutMode || !document.selecting)) return false;
  const TextColumn wanted = document.prevCursorColumn;
  bool haveBest = false;
  TextColumn best = 0;
  for (;;) {
    if (!motion::isOpen(document, p.attribute())) {
      document.selecting = false;
      if (!candidates) return false;
    } else if (candidates) {
      if (!haveBest) {
        haveBest = true;
        best = p.column;
      } else if (distance(wanted, p.column) >= distance(wanted, best)) {
        document.cursorColumn = best;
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
  document.cursorColumn = (best == p.column && wanted > best) ? wanted : best;
  return true;
}

}  // namespace

void cursorDown(EditorState& state, LineNumber limitLine) {
  DocumentState& document = state.document;
  LinePosition p;
  bool scanCursorLine = false;
  if (document.cursorColumn < 0) {
    // Ctrl-Home, Ctrl-PgUp: the scan starts before column 0 of currentLineHead.
    p = LinePosition::start(document.currentLineHead);
    scanCursorLine = true;
  } else if (document.cursorOnCell()) {
    p = cursorPosition(document);
    p.advance();
    scanCursorLine = true;
  }
  if (scanCursorLine && scanLine(document, p, document.cursorLine > limitLine)) return;
  for (;;) {
    LineChunk* next = nextLineOf(document.currentLineHead);
    if (next == nullptr) {
      motion::refuse(state);
      return;
    }
    ++document.cursorLine;
    document.currentLineHead = next;
    if (scanLine(document, LinePosition::start(next), document.cursorLine > limitLine)) return;
  }
}

void cursorUp(EditorState& state, LineNumber limitLine) {
  DocumentState& document = state.document;
  for (;;) {
    if (scanLine(document, LinePosition::start(document.currentLineHead), document.cursorLine < limitLine))
      return;
    if (document.currentLineHead == document.firstLineHead) {
      motion::refuse(state);
      return;
    }
    --document.cursorLine;
    document.currentLineHead = previousLineOf(document.currentLineHead);
  }
}

}  // namespace kelmet
