// What a command changed, for the edit history: the stretch it may change is
// read before and after the command, and only the difference is recorded.
//
// Whole lines are captured by the commands that change lines as a whole (cut,
// paste, marking); the commands at the cursor (typing, Del, Backspace, Enter,
// Ctrl-Y, a replacement) capture only the stretch their rules can reach, so an
// edit on a very long line reads a few cells, not the line.
#include <algorithm>
#include <new>

#include "kelmet/document/cursor.h"
#include "kelmet/document/editor_state.h"
#include "kelmet/document/history.h"
#include "kelmet/document/history_splice.h"
#include "kelmet/document/line_walk.h"

namespace kelmet {

namespace {

// Appends up to `count` items from `position` (on the line whose head is given)
// on: cells, and the line end of every line but the form's last.
void readStretch(LineChunk* head, LinePosition position, std::int64_t count, std::vector<std::uint16_t>& items) {
  while (count > 0) {
    if (position.atEnd()) {
      LineChunk* next = nextLineOf(head);
      if (next == nullptr) return;
      items.push_back(lineEndItem(position.attribute()));
      head = next;
      position = LinePosition::start(head);
    } else {
      items.push_back(cellItem(position.character(), CellAttribute{position.attribute()}));
      position.advance();
    }
    --count;
  }
}

// Records what differs between the items before and after the command, which
// both start at (line, column).
void recordDifference(EditorState& state, LineNumber line, TextColumn column, const std::uint16_t* before,
                      std::size_t beforeCount, const std::uint16_t* after, std::size_t afterCount, bool endChanged,
                      std::uint8_t oldEnd, std::uint8_t newEnd) {
  std::size_t prefix = 0;
  const std::size_t shorter = std::min(beforeCount, afterCount);
  while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
  if (prefix == beforeCount && prefix == afterCount && !endChanged) return;  // nothing changed
  HistoryChange change;
  change.line = line;
  change.column = column;
  for (std::size_t i = 0; i < prefix; ++i) {
    if (isLineEnd(before[i])) {
      change.line += 1;
      change.column = 0;
    } else {
      change.column += 1;
    }
  }
  change.endChanged = endChanged;
  change.oldEnd = oldEnd;
  change.newEnd = newEnd;
  const std::uint16_t* oldItems = before + prefix;
  const std::uint16_t* newItems = after + prefix;
  const std::size_t oldCount = beforeCount - prefix;
  const std::size_t newCount = afterCount - prefix;

  // A field that keeps its width: one cell in at the front and the last one out,
  // or the other way round. Said as such, the record holds two cells instead of
  // the field's whole moved rest.
  if (oldCount == newCount && oldCount >= 2 && !hasLineEnd(oldItems, oldCount) && !hasLineEnd(newItems, newCount)) {
    const std::size_t n = oldCount;
    const std::int32_t span = static_cast<std::int32_t>(n - 1);
    if (std::equal(oldItems, oldItems + n - 1, newItems + 1)) {
      change.oldItems = oldItems + n - 1;
      change.newItems = newItems;
      change.oldCount = change.newCount = 1;
      change.moved = Moved::right;
      change.span = span;
      recordChange(state, change);
      return;
    }
    if (std::equal(oldItems + 1, oldItems + n, newItems)) {
      change.oldItems = oldItems;
      change.newItems = newItems + n - 1;
      change.oldCount = change.newCount = 1;
      change.moved = Moved::left;
      change.span = span;
      recordChange(state, change);
      return;
    }
  }

  std::size_t suffix = 0;
  const std::size_t rest = std::min(oldCount, newCount);
  while (suffix < rest && oldItems[oldCount - 1 - suffix] == newItems[newCount - 1 - suffix]) ++suffix;
  change.oldItems = oldItems;
  change.oldCount = oldCount - suffix;
  change.newItems = newItems;
  change.newCount = newCount - suffix;
  recordChange(state, change);
}

// The buffers are kept for the next key; one that a long stretch grew is given back.
void releaseBuffers(History& history) {
  constexpr std::size_t kKeptCapture = std::size_t{1} << 16;
  for (std::vector<std::uint16_t>* buffer : {&history.captured, &history.capturedAfter}) {
    buffer->clear();
    if (buffer->capacity() > kKeptCapture) buffer->shrink_to_fit();
  }
}

void finishLines(EditorState& state) {
  History& history = state.document.history;
  const std::vector<std::uint16_t>& before = history.captured;
  const LineNumber lastAfter = history.captureLastLine + (state.document.lineCount - history.captureLineCountBefore);
  std::vector<std::uint16_t>& after = history.capturedAfter;
  after.clear();
  readLines(history.captureHead, (lastAfter - history.captureLine).value() + 1, after);
  const bool reachesEnd = history.captureLastLine == history.captureLineCountBefore;

  // The form's last line end is no line break: it stays, only its attribute
  // may change, and it takes no part in the items.
  std::size_t beforeCount = before.size();
  std::size_t afterCount = after.size();
  bool endChanged = false;
  std::uint8_t oldEnd = 0;
  std::uint8_t newEnd = 0;
  if (reachesEnd) {
    oldEnd = itemAttribute(before[--beforeCount]);
    newEnd = itemAttribute(after[--afterCount]);
    endChanged = oldEnd != newEnd;
  }
  recordDifference(state, history.captureLine, 0, before.data(), beforeCount, after.data(), afterCount, endChanged,
                   oldEnd, newEnd);
}

// `position` stands at the capture's column or after it on the captured line.
void finishStretch(EditorState& state, LinePosition position) {
  History& history = state.document.history;
  while (position.column > history.captureColumn) position.retreat();
  // Everything behind the stretch only moved: the stretch grew by the items the
  // form gained (a line break is one item but two characters).
  const std::int64_t grownLines = static_cast<std::int64_t>(state.document.lineCount) - history.captureLineCountBefore;
  const std::int64_t grown = (static_cast<std::int64_t>(state.document.charCount) - history.captureCharCountBefore) - grownLines;
  const std::int64_t count = static_cast<std::int64_t>(history.captured.size()) + grown;
  std::vector<std::uint16_t>& after = history.capturedAfter;
  after.clear();
  readStretch(history.captureHead, position, count, after);
  recordDifference(state, history.captureLine, history.captureColumn, history.captured.data(),
                   history.captured.size(), after.data(), after.size(), false, 0, 0);
}

// `position` stands at the capture's column: the field moved over its span.
void finishFieldMove(EditorState& state, LinePosition position) {
  History& history = state.document.history;
  // The cell that came: at the front (moved right) or at the field's end.
  if (history.captureMoved == Moved::left) position.advanceBy(history.captureSpan);
  const std::uint16_t came = cellItem(position.character(), CellAttribute{position.attribute()});
  HistoryChange change;
  change.line = history.captureLine;
  change.column = history.captureColumn;
  change.oldItems = history.captured.data();
  change.oldCount = 1;
  change.newItems = &came;
  change.newCount = 1;
  change.moved = history.captureMoved;
  change.span = history.captureSpan;
  recordChange(state, change);
}

// Ends a capture: records it unless memory runs out, which drops the history
// and lets the edit go on.
template <typename Finish>
void endCapture(EditorState& state, Finish finish) {
  History& history = state.document.history;
  if (history.capturing == History::Capture::none) return;
  history.capturing = History::Capture::none;
  if (history.broken) return;
  try {
    checkHistoryAllocation(history);
    finish();
  } catch (const std::bad_alloc&) {
    dropHistory(state);
    history.broken = true;
  }
  releaseBuffers(history);
}

// Starts a capture: false when nothing is to be recorded.
bool startCapture(EditorState& state) {
  History& history = state.document.history;
  history.capturing = History::Capture::none;
  return history.depth > 0 && !history.broken;
}

}  // namespace

void captureLines(EditorState& state, LineNumber first, LineNumber last, LineChunk* firstHead) {
  History& history = state.document.history;
  if (!startCapture(state)) return;
  first = std::clamp(first, LineNumber{1}, state.document.lastLine());
  last = std::clamp(last, first, state.document.lastLine());
  LineChunk* head = firstHead != nullptr ? firstHead : lineHeadNear(state, first, nullptr, true);
  try {
    checkHistoryAllocation(history);
    history.captured.clear();
    readLines(head, (last - first).value() + 1, history.captured);
  } catch (const std::bad_alloc&) {
    dropHistory(state);
    history.broken = true;
    return;
  }
  history.capturing = History::Capture::lines;
  history.captureLine = first;
  history.captureLastLine = last;
  history.captureLineCountBefore = state.document.lineCount;
  history.captureHead = head;
}

void captureAtCursor(EditorState& state, const EditReach& reach) {
  History& history = state.document.history;
  if (!startCapture(state)) return;
  LinePosition position = cursorPosition(state.document);
  const TextColumn start = position.column;
  std::int32_t back = reach.back;
  for (; back > 0 && position.column > 0; --back) position.retreat();
  const bool fieldMove = reach.moved != Moved::none && reach.cells > 1 && !position.atEnd();
  try {
    checkHistoryAllocation(history);
    history.captured.clear();
    if (fieldMove) {
      // The cell that goes: the field's last (moved right) or the cursor's.
      LinePosition goes = position;
      if (reach.moved == Moved::right) goes.advanceBy(static_cast<std::int32_t>(reach.cells - 1));
      history.captured.push_back(cellItem(goes.character(), CellAttribute{goes.attribute()}));
    } else {
      readStretch(state.document.currentLineHead, position, reach.cells + (start - position.column).value(),
                  history.captured);
    }
  } catch (const std::bad_alloc&) {
    dropHistory(state);
    history.broken = true;
    return;
  }
  history.capturing = fieldMove ? History::Capture::fieldMove : History::Capture::stretch;
  history.captureMoved = reach.moved;
  history.captureSpan = static_cast<std::int32_t>(reach.cells - 1);
  history.captureLine = state.document.cursorLine;
  history.captureColumn = position.column;
  history.captureLineCountBefore = state.document.lineCount;
  history.captureCharCountBefore = state.document.charCount;
  history.captureHead = state.document.currentLineHead;
}

void finishCaptureAt(EditorState& state, const LinePosition& cursorColumnNow) {
  switch (state.document.history.capturing) {
    case History::Capture::stretch:
      endCapture(state, [&] { finishStretch(state, cursorColumnNow); });
      break;
    case History::Capture::fieldMove:
      endCapture(state, [&] { finishFieldMove(state, cursorColumnNow); });
      break;
    default:
      finishCapture(state);
  }
}

void finishCapture(EditorState& state) {
  History& history = state.document.history;
  // Without a position from the command, the walk finds the capture's column:
  // the cells before it are as they were.
  switch (history.capturing) {
    case History::Capture::lines:
      endCapture(state, [&] { finishLines(state); });
      break;
    case History::Capture::stretch:
      endCapture(state, [&] { finishStretch(state, LinePosition::at(history.captureHead, history.captureColumn)); });
      break;
    case History::Capture::fieldMove:
      endCapture(state,
                 [&] { finishFieldMove(state, LinePosition::at(history.captureHead, history.captureColumn)); });
      break;
    case History::Capture::none:
      break;
  }
}

}  // namespace kelmet
