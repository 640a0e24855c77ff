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
#include "kelmet/io/screen.h"

namespace kelmet {

namespace {

bool selectionEmpty(const EditorState& state) { return state.selStart == state.selEnd; }

}  // namespace

// The mark that stood where the cursor was when the key was read follows the
// cursor; the other one is the anchor. Both there: selStart moves.
void updateSelection(EditorState& state) {
  const Mark previous{state.prevCursorLine, state.prevCursorColumn};
  if (!state.wasSelecting) {
    state.selStart = previous;
    state.selEnd = previous;
  }
  const Mark cursor{state.cursorLine, state.cursorColumn};
  if (state.selStart == previous)
    state.selStart = cursor;
  else
    state.selEnd = cursor;
  if (before(state.selEnd, state.selStart)) std::swap(state.selStart, state.selEnd);
  requestFullRedraw(state);
}

void emptyCutBuffer(EditorState& state) {
  while (state.cutBufferHead->older != nullptr) {
    ClipBlock* older = state.cutBufferHead->older;
    freeClipBlock(state, state.cutBufferHead);
    state.cutBufferHead = older;
  }
  state.cutBufferFill = 0;
}

void bringLineIntoWindow(EditorState& state, std::int32_t line) {
  if (const std::int16_t row = windowRowOf(state, line)) {
    state.cursorRow = row;
    return;
  }
  state.topLineHead = lineHeadAt(state, line);
  state.topLine = line;
  state.cursorRow = kWindowTopRow;
  requestFullRedraw(state);
}

// Deletes the selection cell by cell from its start; with keep, what goes is
// saved in the cut buffer (emptied first). The cursor ends at the old selStart.
void cutSelection(EditorState& state, bool keep) {
  if (keep && state.cutBufferFill != 0) emptyCutBuffer(state);
  bringLineIntoWindow(state, state.selStart.line);
  state.cursorLine = state.prevCursorLine = state.selStart.line;
  state.cursorColumn = state.prevCursorColumn = state.selStart.column;
  locateCursor(state);
  while (!(state.selStart == state.selEnd)) {
    // Marks out of order would never meet: nothing sensible is selected.
    if (before(state.selEnd, state.selStart)) {
      state.selEnd = state.selStart;
      break;
    }
    // Fill mode keeps line breaks and steps over them; a selection that ends in
    // the free columns of the cursor's line has nothing more to remove there, and
    // stepping to the next line would never reach its end mark.
    if (!state.layoutMode && state.chunkRemainder <= 0 && state.selEnd.line == state.cursorLine) {
      state.selEnd = state.selStart;
      break;
    }
    deleteOrJoin(state, keep);
  }
  state.cursorLine = state.prevCursorLine;
  state.cursorColumn = state.prevCursorColumn;
  followCursorHorizontally(state);
}

// Replays the cut buffer from its newest pair to its oldest, each in front of the
// one before, so the text comes out in cut order and ends up selected.
void pasteCutBuffer(EditorState& state) {
  state.selStart = Mark{state.prevCursorLine, state.prevCursorColumn};
  state.selEnd = Mark{state.prevCursorLine, state.prevCursorColumn + 1};
  locateCursor(state);
  for (ClipBlock* block = state.cutBufferHead; block != nullptr; block = block->older) {
    const int used = block == state.cutBufferHead ? state.cutBufferFill : kClipBlockBytes;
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
        const LinePosition under = cursorPosition(state);
        const bool intoField = !state.layoutMode && !under.atEnd() && hasBoundedBit(under.attribute());
        const LinePosition cell = insertCell(state, Insertion::pasted, character);
        if (!intoField && ((cell.attribute() ^ attribute) & kHeaderBit) != 0)
          cell.setAttribute(static_cast<std::uint8_t>(attribute | kBoundedBit));
      }
    }
  }
  // Each pasted cell took its kind against the cell it went in front of, so the
  // runs need repair only in the stretch before the pasted text's start.
  normaliseRuns(state, state.chunkOffset);
  state.selEnd.column -= 1;
}

// A cut may join the line after the selection's last one (when the selection
// ends in its free columns), so that line is part of the change too.
void cutCommand(EditorState& state) {
  if (selectionEmpty(state)) return;
  LineChange change(state, state.selStart.line, state.selEnd.line + 1);
  markModified(state);
  cutSelection(state, true);
}

void deleteSelectionCommand(EditorState& state) {
  if (selectionEmpty(state)) return;
  LineChange change(state, state.selStart.line, state.selEnd.line + 1);
  markModified(state);
  cutSelection(state, false);
}

// Copy fills the cut buffer as a cut would but leaves the form, the selection and
// modified alone; the cursor goes to the selection's start, where a cut and a
// paste back would have left it.
void copyCommand(EditorState& state) {
  if (selectionEmpty(state)) return;
  copySelection(state);
  bringLineIntoWindow(state, state.selStart.line);
  state.cursorLine = state.prevCursorLine = state.selStart.line;
  state.cursorColumn = state.prevCursorColumn = state.selStart.column;
  followCursorHorizontally(state);
  requestFullRedraw(state);
}

void pasteCommand(EditorState& state) {
  if (state.cutBufferFill == 0) return;
  // The cut buffer's cells and line breaks must fit the counters.
  std::int64_t cells = 0;
  std::int64_t breaks = 0;
  for (ClipBlock* block = state.cutBufferHead; block != nullptr; block = block->older) {
    const int used = block == state.cutBufferHead ? state.cutBufferFill : kClipBlockBytes;
    for (int byte = 0; byte < used; byte += 2) ((block->pairs[byte] & kJoinMarker) != 0 ? breaks : cells) += 1;
  }
  locateCursor(state);
  if (!roomFor(state, cells + paddingToCursor(state), breaks, static_cast<std::int64_t>(state.cursorColumn) + cells)) {
    motion::refuse(state);
    return;
  }
  LineChange change(state, state.cursorLine, state.cursorLine);
  markModified(state);
  pasteCutBuffer(state);
}

}  // namespace kelmet
