// The selection update of the main loop, the cut buffer's emptying, cutting and
// pasting, and the four commands Shift+Del, Ctrl-Del, Ctrl-Ins and Shift+Ins.
#include "kelmet/commands/selection.h"

#include <utility>

#include "kelmet/commands/motion_scan.h"
#include "kelmet/document/counter_room.h"
#include "kelmet/document/cursor.h"
#include "kelmet/document/deletion.h"
#include "kelmet/document/line_break.h"
#include "kelmet/document/editor_state.h"
#include "kelmet/document/history.h"
#include "kelmet/document/insertion.h"
#include "kelmet/document/line_walk.h"
#include "kelmet/document/view_positions.h"
#include "kelmet/io/keyboard.h"
#include "kelmet/io/screen.h"

namespace kelmet {

namespace {

bool selectionEmpty(const EditorState& state) { return state.document.selStart == state.document.selEnd; }

}  // namespace

// The mark that stood where the cursor was when the key was read follows the
// cursor; the other one is the anchor. Both there: selStart moves.
void updateSelection(EditorState& state) {
  DocumentState& document = state.document;
  const FormPosition previous{document.prevCursorLine, document.prevCursorColumn};
  if (!document.wasSelecting) {
    document.selStart = previous;
    document.selEnd = previous;
  }
  const FormPosition cursor{document.cursorLine, document.cursorColumn};
  if (document.selStart == previous)
    document.selStart = cursor;
  else
    document.selEnd = cursor;
  if (before(document.selEnd, document.selStart)) std::swap(document.selStart, document.selEnd);
  requestFullRedraw(state.view);
}

void emptyCutBuffer(EditorState& state) {
  DocumentState& document = state.document;
  while (document.cutBufferHead->older != nullptr) {
    ClipBlock* older = document.cutBufferHead->older;
    freeClipBlock(state, document.cutBufferHead);
    document.cutBufferHead = older;
  }
  document.cutBufferFill = 0;
}

void bringLineIntoWindow(EditorState& state, LineNumber line) {
  ViewState& view = state.view;
  if (const std::optional<ScreenRow> row = windowRowOf(view, line)) {
    view.cursorRow = *row;
    return;
  }
  view.topLineHead = lineHeadAt(state.document, line);
  view.topLine = line;
  view.cursorRow = kWindowTopRow;
  requestFullRedraw(view);
}

// Deletes the selection cell by cell from its start; with keep, what goes is
// saved in the cut buffer (emptied first). The cursor ends at the old selStart.
void cutSelection(EditorState& state, bool keep) {
  DocumentState& document = state.document;
  if (keep && document.cutBufferFill != 0) emptyCutBuffer(state);
  bringLineIntoWindow(state, document.selStart.line);
  document.cursorLine = document.prevCursorLine = document.selStart.line;
  document.cursorColumn = document.prevCursorColumn = document.selStart.column;
  locateCursor(state);
  while (!(document.selStart == document.selEnd)) {
    // Marks out of order would never meet: nothing sensible is selected.
    if (before(document.selEnd, document.selStart)) {
      document.selEnd = document.selStart;
      break;
    }
    // Fill mode keeps line breaks and steps over them; a selection that ends in
    // the free columns of the cursor's line has nothing more to remove there, and
    // stepping to the next line would never reach its end mark.
    if (!document.layoutMode && !document.cursorOnCell() && document.selEnd.line == document.cursorLine) {
      document.selEnd = document.selStart;
      break;
    }
    deleteOrJoin(state, keep);
  }
  document.cursorLine = document.prevCursorLine;
  document.cursorColumn = document.prevCursorColumn;
  followCursorHorizontally(state);
}

// Replays the cut buffer from its newest pair to its oldest, each in front of the
// one before, so the text comes out in cut order and ends up selected.
void pasteCutBuffer(EditorState& state) {
  DocumentState& document = state.document;
  document.selStart = FormPosition{document.prevCursorLine, document.prevCursorColumn};
  document.selEnd = FormPosition{document.prevCursorLine, document.prevCursorColumn + 1};
  locateCursor(state);
  bool lost = false;  // a character other than a space pushed out of a field
  for (ClipBlock* block = document.cutBufferHead; block != nullptr; block = block->older) {
    const int used = block == document.cutBufferHead ? document.cutBufferFill : kClipBlockBytes;
    for (int byte = used - 2; byte >= 0; byte -= 2) {
      const std::uint8_t attribute = block->pairs[byte];
      const std::uint8_t character = block->pairs[byte + 1];
      if ((attribute & kJoinMarker) != 0) {
        splitLine(state);  // the cursor stands at the first line's end
        setEndOfLine(state, static_cast<std::uint8_t>(attribute & ~kJoinMarker));
      } else {
        // Fill mode inserts into a bounded field within the field, and the cell
        // takes the field's kind: giving it its own kind there would make it a
        // run of one cell, into which the next pasted cell would be swapped,
        // dropping this one.
        const LinePosition under = cursorPosition(document);
        const bool intoField = !document.layoutMode && !under.atEnd() && hasBoundedBit(under.attribute());
        bool lostHere = false;
        const LinePosition cell = insertCell(state, Insertion::pasted, character, &lostHere);
        lost = lost || lostHere;
        if (!intoField && ((cell.attribute() ^ attribute) & kHeaderBit) != 0)
          cell.setAttribute(static_cast<std::uint8_t>(attribute | kBoundedBit));
      }
    }
  }
  // Each pasted cell took its kind against the cell it went in front of, so the
  // runs need repair only in the stretch before the pasted text's start.
  normaliseRuns(document, document.chunkOffset);
  document.selEnd.column -= 1;
  if (lost) beepOncePerKey(state.session);
}

// A cut may join the line after the selection's last one (when the selection
// ends in its free columns), so that line is part of the change too.
void cutCommand(EditorState& state) {
  if (selectionEmpty(state)) return;
  LineChange change(state, state.document.selStart.line, state.document.selEnd.line + 1);
  noteEdit(state);
  cutSelection(state, true);
}

void deleteSelectionCommand(EditorState& state) {
  if (selectionEmpty(state)) return;
  LineChange change(state, state.document.selStart.line, state.document.selEnd.line + 1);
  noteEdit(state);
  cutSelection(state, false);
}

// Copy fills the cut buffer as a cut would but leaves the form, the selection and
// modified alone; the cursor goes to the selection's start, where a cut and a
// paste back would have left it.
void copyCommand(EditorState& state) {
  DocumentState& document = state.document;
  if (selectionEmpty(state)) return;
  copySelection(state);
  bringLineIntoWindow(state, document.selStart.line);
  document.cursorLine = document.prevCursorLine = document.selStart.line;
  document.cursorColumn = document.prevCursorColumn = document.selStart.column;
  followCursorHorizontally(state);
  requestFullRedraw(state.view);
}

void pasteCommand(EditorState& state) {
  DocumentState& document = state.document;
  if (document.cutBufferFill == 0) return;
  // The cut buffer's cells and line breaks must fit the counters.
  std::int64_t cells = 0;
  std::int64_t breaks = 0;
  for (ClipBlock* block = document.cutBufferHead; block != nullptr; block = block->older) {
    const int used = block == document.cutBufferHead ? document.cutBufferFill : kClipBlockBytes;
    for (int byte = 0; byte < used; byte += 2) ((block->pairs[byte] & kJoinMarker) != 0 ? breaks : cells) += 1;
  }
  locateCursor(state);
  if (!roomFor(document, cells + document.freeColumnsToCursor(), breaks, document.cursorColumn.value() + cells)) {
    motion::refuse(state);
    return;
  }
  LineChange change(state, document.cursorLine, document.cursorLine);
  noteEdit(state);
  pasteCutBuffer(state);
}

}  // namespace kelmet
