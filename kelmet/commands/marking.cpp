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
  DocumentState& document = state.document;
  ViewState& view = state.view;
  document.layoutMode = !document.layoutMode;
  if (document.layoutMode) {
    writeText(view, view.layout.layoutHintCell(), texts::kLayoutHint);
  } else {
    blankCells(view, view.layout.layoutHintCell(), kLayoutHintLength);
    document.selEnd = document.selStart;
    locateCursor(state);
    if (hasHeaderBit(cursorPosition(document).attribute())) nextField(state, true);
  }
  requestFullRedraw(view);
}

// attribute: the kind the marked cells get (0 or 2); other, the opposite kind,
// whose end-of-line attribute means free columns must become real spaces.
void markSelection(EditorState& state, std::uint8_t attribute) {
  const auto other = static_cast<std::uint8_t>(attribute ^ kHeaderBit);
  DocumentState& document = state.document;
  if (!document.layoutMode) return;
  const bool none = document.selStart == document.selEnd;
  LineChange change(state, none ? document.cursorLine : document.selStart.line,
                    none ? document.cursorLine : document.selEnd.line);
  noteEdit(state);

  if (document.selStart == document.selEnd) {
    locateCursor(state);
    document.selStart = FormPosition{document.cursorLine, document.cursorColumn};
    document.selEnd = FormPosition{document.cursorLine, document.cursorColumn + 1};
    document.cursorColumn += 1;
    followCursorHorizontally(state);
  } else {
    bringLineIntoWindow(state, document.selStart.line);
    document.cursorLine = document.selStart.line;
    document.cursorColumn = document.selStart.column;
    locateCursor(state);
    followCursorHorizontally(state);
  }

  // The walk starts at selStart, where the cursor now stands.
  LinePosition at = cursorPosition(document);
  if (at.atEnd()) {
    // selStart in the free columns: they keep the other kind up to it.
    if (at.attribute() == other) appendSpaces(state, document.freeColumnsToCursor(), CellAttribute{other});
    at = LinePosition::endIn(document.currentChunk, document.selStart.column);
  }

  bool firstLine = true;
  for (;;) {
    if (!at.atEnd()) {
      if (document.selStart == document.selEnd) break;
      at.setAttribute(attribute);
      document.selStart.column += 1;
      at.advance();
      continue;
    }
    // The line's end position.
    if (document.selStart.line == document.selEnd.line || nextLineOf(document.currentLineHead) == nullptr) {
      const std::int32_t missing = (document.selEnd.column - document.selStart.column).value();
      if (document.selStart.line == document.selEnd.line && missing > 0 && at.attribute() == other) {
        document.currentChunk = at.chunk;
        appendSpaces(state, missing, CellAttribute{attribute});
        at = LinePosition::endIn(document.currentChunk, document.selEnd.column);
      }
      document.selStart = document.selEnd;
      break;
    }
    at.setAttribute(attribute);  // the end-of-line attribute
    document.currentChunk = at.chunk;
    if (firstLine) normaliseRuns(document, at.index);
    firstLine = false;
    document.currentLineHead = nextLineOf(document.currentLineHead);
    at = LinePosition::start(document.currentLineHead);
    document.selStart = FormPosition{document.selStart.line + 1, 0};
  }
  document.currentChunk = at.chunk;
  normaliseRuns(document, at.index);
}

void markHeaderCommand(EditorState& state) { markSelection(state, kHeaderBit); }
void markColumnCommand(EditorState& state) { markSelection(state, 0); }

}  // namespace kelmet
