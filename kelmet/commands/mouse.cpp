// Mouse reports on the text window. A left press moves the cursor to the clicked
// cell without scrolling (in fill mode to the nearest field cell of that line);
// a left drag then extends a selection from the press as the selecting motions
// do, through `selecting` and the loop's selection update, and scrolls one line
// per report past the window's top or bottom row; the wheel scrolls three lines
// and keeps the cursor in the window as Ctrl+PgUp / Ctrl+PgDn would.
#include "kelmet/commands/mouse.h"

#include <algorithm>
#include <optional>

#include "kelmet/commands/motion.h"
#include "kelmet/commands/motion_scan.h"
#include "kelmet/document/cursor.h"
#include "kelmet/document/editor_state.h"
#include "kelmet/document/view_positions.h"
#include "kelmet/io/keyboard.h"

namespace kelmet {

namespace {

constexpr int kWheelLines = 3;

// The head of a line at most one line outside the window, found from the window's top.
LineChunk* headOfLine(const ViewState& view, LineNumber line) {
  LineChunk* head = view.topLineHead;
  for (LineNumber l = view.topLine; l > line && head != nullptr; --l) head = previousLineOf(head);
  for (LineNumber l = view.topLine; l < line && head != nullptr; ++l) head = nextLineOf(head);
  return head;
}

// Fill mode: the open position of the line for a click at column: that cell when
// it is open, else the nearest open one to its right, else to its left.
std::optional<TextColumn> openColumnNear(const DocumentState& document, LineChunk* head, TextColumn column) {
  if (document.layoutMode) return column;
  const LinePosition clicked = LinePosition::at(head, column);
  if (motion::isOpen(document, clicked.attribute())) return column;  // past the end: the line end's kind
  for (LinePosition p = clicked; !p.atEnd();) {
    p.advance();
    if (motion::isOpen(document, p.attribute())) return p.column;
  }
  LinePosition p = clicked.atEnd() ? LinePosition::at(head, clicked.lineLength()) : clicked;
  while (p.column > 0) {
    p.retreat();
    if (motion::isOpen(document, p.attribute())) return p.column;
  }
  return std::nullopt;
}

// Fill mode: the field (open run) around the press, as the columns a drag may
// reach on the press's line; a field that takes in the line's end reaches on.
constexpr TextColumn kPastLineEnd = INT32_MAX;
struct FieldSpan {
  TextColumn first;
  TextColumn last;  // kPastLineEnd: on past the line's end
};
FieldSpan fieldAround(const DocumentState& document, LineChunk* head, TextColumn column) {
  FieldSpan span{column, column};
  LinePosition p = LinePosition::at(head, column);
  if (p.atEnd()) {
    span.first = p.lineLength();
    p = LinePosition::at(head, span.first);
  }
  for (LinePosition q = p; q.column > 0;) {
    q.retreat();
    if (!motion::isOpen(document, q.attribute())) break;
    span.first = q.column;
  }
  for (LinePosition q = p;;) {
    if (!motion::isOpen(document, q.attribute())) break;
    span.last = q.atEnd() ? kPastLineEnd : q.column;
    if (q.atEnd()) break;
    q.advance();
  }
  return span;
}

// The cursor to (line, column) of a line in or next to the window; the window
// follows by at most one line.
void moveCursorTo(EditorState& state, LineNumber line, LineChunk* head, TextColumn column) {
  DocumentState& document = state.document;
  const bool below = line > document.cursorLine;
  document.cursorLine = line;
  document.cursorColumn = column;
  document.currentLineHead = head;
  followCursorVertically(state, below);
  followCursorHorizontally(state);
}

void press(EditorState& state, ScreenRow row, TextColumn column) {
  SessionState& session = state.session;
  const LineNumber line = lineAtRow(state.view, row);
  if (line > state.document.lineCount) return;  // below the form's last line
  LineChunk* head = headOfLine(state.view, line);
  const std::optional<TextColumn> target = openColumnNear(state.document, head, column);
  if (!target) {
    beep(session);
    return;
  }
  moveCursorTo(state, line, head, *target);
  session.mouseDragging = true;
  session.mouseAnchor = FormPosition{line, *target};
}

// `row` is the terminal's, which may lie anywhere on a larger screen.
void drag(EditorState& state, std::int32_t row, TextColumn column) {
  ViewState& view = state.view;
  DocumentState& document = state.document;
  if (!state.session.mouseDragging) return;
  // Past the window's top or bottom row: the line beyond it, which scrolls the
  // window by one line.
  const ScreenRow clamped = static_cast<std::int16_t>(
      std::clamp<std::int32_t>(row, kWindowTopRow.value() - 1, view.layout.windowBottomRow().value() + 1));
  LineNumber line = std::clamp(lineAtRow(view, clamped), LineNumber{1}, document.lastLine());
  if (!document.layoutMode) {
    // Fill mode: a selection never takes in a label, so the drag stays in the
    // press's field, at its start or end when it leaves it.
    const FormPosition& anchor = state.session.mouseAnchor;
    LineChunk* anchorHead = headOfLine(view, anchor.line);
    const FieldSpan span = fieldAround(document, anchorHead, anchor.column);
    if (line < anchor.line) column = span.first;
    if (line > anchor.line) {
      const TextColumn lineEnd = LinePosition::start(anchorHead).lineLength();
      column = span.last == kPastLineEnd ? std::max(lineEnd, span.first) : span.last;
    }
    column = std::clamp(column, span.first, span.last);
    line = anchor.line;
  }
  LineChunk* head = headOfLine(view, line);
  if (head == nullptr) return;
  document.selecting = true;
  moveCursorTo(state, line, head, column);
}

// Three lines up or down, no further than the form's first line at the top or
// its last line in the bottom row; a cursor left outside goes to the window's
// top or bottom line as Ctrl+PgUp or Ctrl+PgDn take it.
void wheel(EditorState& state, int direction) {
  ViewState& view = state.view;
  const LineNumber lowestTop = std::max(LineNumber{1}, state.document.lastLine() - (view.layout.windowRows() - 1));
  const LineNumber top = direction > 0 ? std::min(view.topLine + kWheelLines, std::max(lowestTop, view.topLine))
                                       : std::max(LineNumber{1}, view.topLine - kWheelLines);
  if (top == view.topLine) return;
  view.topLineHead = headOfLine(view, top);
  view.topLine = top;
  requestFullRedraw(view);
  const LineNumber cursorLine = state.document.cursorLine;
  if (cursorLine < view.topLine) {
    ctrlPageUpCommand(state);
  } else if (cursorLine > lastWindowLine(view)) {
    ctrlPageDownCommand(state);
  } else {
    view.cursorRow = rowOfLine(view.topLine, cursorLine);
  }
}

}  // namespace

void mouseCommand(EditorState& state) {
  SessionState& session = state.session;
  const MouseReport& m = session.mouse;
  // The terminal's cell, which may lie beyond the editor's screen: a column
  // beyond it counts as the window's edge.
  const bool inWindow = m.column >= 1 && m.column <= kWindowColumns && m.row >= kWindowTopRow.value() &&
                        m.row <= state.view.layout.windowBottomRow().value();
  const ScreenColumn screenColumn = static_cast<std::int16_t>(std::clamp(m.column, 1, kWindowColumns));
  const TextColumn column = columnAtScreenColumn(state.view, screenColumn);
  switch (m.action) {
    case MouseAction::press:
      session.mouseDragging = false;
      if (m.button == 0 && inWindow) press(state, static_cast<std::int16_t>(m.row), column);
      break;
    case MouseAction::drag:
      if (m.button == 0) drag(state, m.row, column);
      break;
    case MouseAction::release:
      session.mouseDragging = false;
      break;
    case MouseAction::wheelUp:
      if (inWindow) wheel(state, -1);
      break;
    case MouseAction::wheelDown:
      if (inWindow) wheel(state, +1);
      break;
  }
}

}  // namespace kelmet
