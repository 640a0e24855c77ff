// The edit history: steps, the open record that a run of typing grows, the
// bound, and the replay of undo and redo. The record format lives in
// history_record.cpp, the capture of what a command changed in
// history_capture.cpp.
//
// A step: the cursor before it (line, column, left column as varints, the row as
// a byte), its records, and the cursor after it (each field as the zigzag
// difference from the one before) followed by that block's length in one byte.
#include "kelmet/document/history.h"

#include <algorithm>
#include <new>

#include "kelmet/document/cursor.h"
#include "kelmet/document/editor_state.h"
#include "kelmet/document/history_splice.h"
#include "kelmet/document/view_positions.h"

namespace kelmet {

namespace {

// Open records whose items add up to more than this are written out.
constexpr std::size_t kMergeLimit = 4096;

void putCursor(std::deque<std::uint8_t>& bytes, const CursorPlace& place) {
  putVarint(bytes, static_cast<std::uint32_t>(place.line.value()));
  putVarint(bytes, static_cast<std::uint32_t>(place.column.value()));
  putVarint(bytes, static_cast<std::uint32_t>(place.leftColumn.value()));
  bytes.push_back(static_cast<std::uint8_t>(place.row.value()));
}

CursorPlace readCursor(ByteReader& reader) {
  CursorPlace place;
  place.line = static_cast<std::int32_t>(reader.varint());
  place.column = static_cast<std::int32_t>(reader.varint());
  place.leftColumn = static_cast<std::int32_t>(reader.varint());
  place.row = reader.byte();
  return place;
}

// The cursor after a step, as differences from the one before it: a typed
// character moves it by one column, which costs a byte a field.
void putCursorAfter(std::deque<std::uint8_t>& bytes, const CursorPlace& before, const CursorPlace& after) {
  putVarint(bytes, zigzag(std::int64_t{after.line.value()} - before.line.value()));
  putVarint(bytes, zigzag(std::int64_t{after.column.value()} - before.column.value()));
  putVarint(bytes, zigzag(std::int64_t{after.leftColumn.value()} - before.leftColumn.value()));
  putVarint(bytes, zigzag(std::int64_t{after.row.value()} - before.row.value()));
}

CursorPlace readCursorAfter(ByteReader& reader, const CursorPlace& before) {
  CursorPlace place;
  place.line = static_cast<std::int32_t>(before.line.value() + unzigzag(reader.varint()));
  place.column = static_cast<std::int32_t>(before.column.value() + unzigzag(reader.varint()));
  place.leftColumn = static_cast<std::int32_t>(before.leftColumn.value() + unzigzag(reader.varint()));
  place.row = static_cast<std::int16_t>(before.row.value() + unzigzag(reader.varint()));
  return place;
}

// Where step i's bytes begin, counted in the bytes kept.
std::size_t stepStart(const History& history, std::size_t step) {
  return static_cast<std::uint32_t>(history.steps[step].begin - static_cast<std::uint32_t>(history.dropped));
}

std::uint64_t endOfBytes(const History& history) { return history.dropped + history.bytes.size(); }

std::size_t stepEnd(const History& history, std::size_t step) {
  return step + 1 < history.steps.size() ? stepStart(history, step + 1) : history.bytes.size();
}

// A closed step's bytes: the cursor before, where its records begin and end,
// and the cursor after.
struct StepBytes {
  CursorPlace before;
  CursorPlace after;
  std::size_t records = 0;
  std::size_t recordsEnd = 0;
};

StepBytes readStep(const History& history, std::size_t step) {
  StepBytes result;
  ByteReader reader(history.bytes, stepStart(history, step));
  result.before = readCursor(reader);
  result.records = reader.at();
  const std::size_t end = stepEnd(history, step);
  result.recordsEnd = end - 1 - history.bytes[end - 1];
  ByteReader tail(history.bytes, result.recordsEnd);
  result.after = readCursorAfter(tail, result.before);
  return result;
}

HistoryChange changeOf(const History::OpenRecord& open) {
  HistoryChange change;
  change.line = open.line;
  change.column = open.column;
  change.oldItems = open.oldItems.data();
  change.oldCount = open.oldItems.size();
  change.newItems = open.newItems.data();
  change.newCount = open.newItems.size();
  change.moved = open.moved;
  change.span = open.span;
  return change;
}

// Writes the open record out: the step will not grow it any more.
void writeOpenRecord(History& history) {
  if (!history.open.present) return;
  appendRecord(history.bytes, changeOf(history.open), history.newestBefore.line);
  history.open.present = false;
  history.open.oldItems.clear();
  history.open.newItems.clear();
}

// Writes the newest step's closing cursor: it can no longer be continued.
void closeNewestStep(History& history) {
  if (!history.newestOpen) return;
  writeOpenRecord(history);
  history.newestOpen = false;
  const std::size_t start = history.bytes.size();
  putCursorAfter(history.bytes, history.newestBefore, history.newestAfter);
  history.bytes.push_back(static_cast<std::uint8_t>(history.bytes.size() - start));
}

CursorPlace cursorPlace(const EditorState& state) {
  return CursorPlace{state.document.cursorLine, state.document.cursorColumn, state.view.leftColumn, state.view.cursorRow};
}

void forgetOldestStep(History& history) {
  const std::size_t next = history.steps.size() > 1 ? stepStart(history, 1) : history.bytes.size();
  history.bytes.erase(history.bytes.begin(), history.bytes.begin() + static_cast<std::ptrdiff_t>(next));
  history.dropped += next;
  history.steps.pop_front();
  history.firstNumber += 1;
  if (history.applied > 0) history.applied -= 1;
}

// The steps beyond the applied ones go: a new change was made after undoing.
void dropRedoSteps(History& history) {
  if (history.applied >= history.steps.size()) return;
  const std::size_t cut = stepStart(history, history.applied);
  history.bytes.erase(history.bytes.begin() + static_cast<std::ptrdiff_t>(cut), history.bytes.end());
  history.steps.resize(history.applied);
  if (history.savedAt > history.firstNumber + static_cast<std::int64_t>(history.applied)) history.savedAt = -1;
}

// The step the current command records into, made on its first change.
void ensureStep(History& history) {
  if (history.continuing || history.pendingRecorded) return;
  dropRedoSteps(history);
  checkHistoryAllocation(history);
  closeNewestStep(history);
  history.steps.push_back(HistoryStep{static_cast<std::uint32_t>(endOfBytes(history))});
  putCursor(history.bytes, history.pendingBefore);
  history.applied = history.steps.size();
  history.pendingRecorded = true;
  history.newestKind = history.pendingKind;
  history.newestOpen = true;  // until endStep: its closing cursor is not written yet
  history.newestBefore = history.pendingBefore;
  history.newestAfter = history.pendingBefore;
}

// At least the bytes the open record will take: an item costs at most three
// (code, length, character, for a run of one) and the rest of a record at most
// forty. Counting it so keeps the bound a bound without encoding on every key.
std::size_t openRecordEstimate(const History& history) {
  if (!history.open.present) return 0;
  return 3 * (history.open.oldItems.size() + history.open.newItems.size()) + 40;
}

std::size_t boundedBytes(const History& history) {
  return history.bytes.size() + openRecordEstimate(history) + history.steps.size() * sizeof(HistoryStep);
}

// Past the bound the oldest steps go; a step that alone is too large cannot be
// kept, and then nothing is (the step would come back incomplete).
void keepWithinBound(EditorState& state) {
  History& history = state.document.history;
  while (boundedBytes(history) > history.byteLimit && history.steps.size() > 1) forgetOldestStep(history);
  if (boundedBytes(history) > history.byteLimit) {
    dropHistory(state);
    history.broken = true;
  }
}

void append(std::vector<std::uint16_t>& items, const std::uint16_t* more, std::size_t count) {
  items.insert(items.end(), more, more + count);
}
void prepend(std::vector<std::uint16_t>& items, const std::uint16_t* more, std::size_t count) {
  items.insert(items.begin(), more, more + count);
}

// A change that continues the open record becomes part of it; each rule keeps
// "replay the merged record" the same as "replay the two in order".
bool mergeIntoOpen(History::OpenRecord& open, const HistoryChange& change) {
  if (!open.present || change.line != open.line || change.moved != open.moved) return false;
  const std::int64_t offset = std::int64_t{change.column.value()} - open.column.value();
  const std::size_t openNew = open.newItems.size();
  switch (change.moved) {
    case Moved::none:
      if (offset >= 0 && static_cast<std::uint64_t>(offset) + change.oldCount <= openNew) {
        // Within what the open record put in (typing on, or overwriting a
        // character typed just before).
        std::vector<std::uint16_t>& items = open.newItems;
        items.erase(items.begin() + offset, items.begin() + offset + static_cast<std::ptrdiff_t>(change.oldCount));
        items.insert(items.begin() + offset, change.newItems, change.newItems + change.newCount);
        return true;
      }
      if (offset >= 0 && static_cast<std::uint64_t>(offset) == openNew) {
        // Right after it (overwriting on, Del at one place).
        append(open.oldItems, change.oldItems, change.oldCount);
        append(open.newItems, change.newItems, change.newCount);
        return true;
      }
      if (std::int64_t{change.column.value()} + static_cast<std::int64_t>(change.oldCount) == open.column.value()) {
        // Right before it (Backspace on).
        prepend(open.oldItems, change.oldItems, change.oldCount);
        prepend(open.newItems, change.newItems, change.newCount);
        open.column = change.column;
        return true;
      }
      return false;
    case Moved::right:
      // Typing on in a field that keeps its width: this character goes in after
      // the one before, and the cell it pushes out stood just before the one
      // that one pushed out.
      if (static_cast<std::uint64_t>(offset) != openNew || change.oldCount != change.newCount ||
          static_cast<std::int64_t>(change.span) + static_cast<std::int64_t>(change.newCount) != open.span)
        return false;
      append(open.newItems, change.newItems, change.newCount);
      prepend(open.oldItems, change.oldItems, change.oldCount);
      open.span = change.span;
      return true;
    case Moved::left:
      // Del on in such a field: the next character goes from the same place and
      // the filling cell comes in behind the one before.
      if (offset != 0 || change.oldCount > static_cast<std::uint64_t>(open.span) ||
          static_cast<std::int64_t>(change.span) !=
              static_cast<std::int64_t>(open.span) - static_cast<std::int64_t>(change.oldCount) +
                  static_cast<std::int64_t>(openNew))
        return false;
      append(open.oldItems, change.oldItems, change.oldCount);
      append(open.newItems, change.newItems, change.newCount);
      open.span -= static_cast<std::int32_t>(change.oldCount);
      return true;
  }
  return false;
}

void openRecord(History::OpenRecord& open, const HistoryChange& change) {
  open.present = true;
  open.line = change.line;
  open.column = change.column;
  open.oldItems.assign(change.oldItems, change.oldItems + change.oldCount);
  open.newItems.assign(change.newItems, change.newItems + change.newCount);
  open.moved = change.moved;
  open.span = change.span;
}

// Replays one replacement: `removed` items go at (line, column), then the items
// from `reader` come in there.
void replace(EditorState& state, LineNumber line, TextColumn column, std::uint64_t removed,
             ItemReader* reader, std::uint64_t inserted, StorePlace& hint, bool& haveHint) {
  StorePlace place;
  if (!placeAt(state, line, column, haveHint ? &hint : nullptr, place)) return;
  if (!removeItems(state, place, removed)) return;
  for (std::uint64_t i = 0; i < inserted; ++i) insertItem(state, place, reader->next());
  hint = place;
  haveHint = true;
}

// Undoes (or redoes) the record at `at`; `hint` is the place of the record
// replayed before, near which this one usually lies. Returns the offset after
// the record.
std::size_t replayRecord(EditorState& state, std::size_t at, LineNumber baseLine, bool undo, StorePlace& hint,
                         bool& haveHint) {
  const History& history = state.document.history;
  const RecordHeader header = readHeader(history.bytes, at, baseLine);
  ItemReader oldItems(ByteReader(history.bytes, header.itemsAt));
  ItemReader newItems(ByteReader(history.bytes, header.itemsAt + header.oldBytes));
  const LineNumber line = header.line;
  const TextColumn column = header.column;
  const std::uint64_t oldCount = header.oldCount;
  const std::uint64_t newCount = header.newCount;
  switch (header.moved) {
    case Moved::none:
      if (undo)
        replace(state, line, column, newCount, &oldItems, oldCount, hint, haveHint);
      else
        replace(state, line, column, oldCount, &newItems, newCount, hint, haveHint);
      break;
    case Moved::right: {
      // Done: the new items went in at the column, the old ones out `span`
      // cells behind them.
      const TextColumn back = column + static_cast<std::int32_t>(newCount) + header.span;
      if (undo) {
        replace(state, line, back, 0, &oldItems, oldCount, hint, haveHint);
        replace(state, line, column, newCount, nullptr, 0, hint, haveHint);
      } else {
        replace(state, line, column, 0, &newItems, newCount, hint, haveHint);
        replace(state, line, back, oldCount, nullptr, 0, hint, haveHint);
      }
      break;
    }
    case Moved::left: {
      // Done: the old items went out at the column, the new ones in `span`
      // cells further on.
      const TextColumn back = column + header.span;
      if (undo) {
        replace(state, line, back, newCount, nullptr, 0, hint, haveHint);
        replace(state, line, column, 0, &oldItems, oldCount, hint, haveHint);
      } else {
        replace(state, line, column, oldCount, nullptr, 0, hint, haveHint);
        replace(state, line, back, 0, &newItems, newCount, hint, haveHint);
      }
      break;
    }
  }
  if (header.endChanged && haveHint) setLastLineEnd(hint, undo ? header.oldEnd : header.newEnd);
  // Forwards, the record's body ends where its new items do.
  return undo ? 0 : recordEnd(at, newItems.at());
}

// The cursor and the window as they stood at `place`; the selection is cleared.
void restoreCursor(EditorState& state, const CursorPlace& place, const StorePlace* hint) {
  state.document.cursorLine = std::clamp(place.line, LineNumber{1}, state.document.lastLine());
  state.document.cursorColumn = std::max(place.column, TextColumn{0});
  state.view.leftColumn = std::max(place.leftColumn, TextColumn{0});
  state.view.cursorRow = place.row;
  if (state.view.cursorRow < kWindowTopRow || state.view.cursorRow > state.view.layout.windowBottomRow())
    state.view.cursorRow = kWindowTopRow;
  // Near the form's start the window cannot begin above line 1.
  if (topLineFor(state.document.cursorLine, state.view.cursorRow) < 1)
    state.view.cursorRow = rowOfLine(1, state.document.cursorLine);
  state.view.topLine = topLineFor(state.document.cursorLine, state.view.cursorRow);
  // The window's old head may be gone: walk from line 1, the last line or the hint.
  state.view.topLineHead = lineHeadNear(state, state.view.topLine, hint, false);
  state.document.selStart = state.document.selEnd = FormPosition{state.document.cursorLine, state.document.cursorColumn};
  state.document.selecting = state.document.wasSelecting = false;
  state.document.prevCursorLine = state.document.cursorLine;
  state.document.prevCursorColumn = state.document.cursorColumn;
  locateCursor(state);
  followCursorHorizontally(state);
  requestFullRedraw(state.view);
}

void settleModified(EditorState& state) {
  History& history = state.document.history;
  state.document.modified = history.firstNumber + static_cast<std::int64_t>(history.applied) != history.savedAt;
  // Undo and redo run inside a key's step: what they did to modified is no change.
  history.modifiedBefore = state.document.modified;
}

// Closing writes the step's last bytes: without memory for them, the history goes.
void closeOpenStep(EditorState& state) {
  try {
    closeNewestStep(state.document.history);
  } catch (const std::bad_alloc&) {
    dropHistory(state);
  }
}

}  // namespace

void beginStep(EditorState& state, StepKind kind) {
  History& history = state.document.history;
  if (history.depth++ > 0) return;
  const CursorPlace here = cursorPlace(state);
  history.pendingBefore = here;
  history.pendingKind = kind;
  history.pendingRecorded = false;
  history.broken = false;
  history.modifiedBefore = state.document.modified;
  history.capturing = History::Capture::none;
  history.continuing = kind != StepKind::single && history.applied == history.steps.size() &&
                       !history.steps.empty() && history.newestOpen && history.newestKind == kind &&
                       history.newestAfter == here;
  if (!history.continuing) closeOpenStep(state);
}

void endStep(EditorState& state) {
  History& history = state.document.history;
  if (history.depth == 0 || --history.depth > 0) return;
  history.capturing = History::Capture::none;
  if (history.broken) return;
  try {
    // A command that marked an unmodified form modified without changing it is
    // a step too: undoing it gives back the unmodified form.
    if (!history.continuing && !history.pendingRecorded && !history.modifiedBefore && state.document.modified) {
      ensureStep(history);
      keepWithinBound(state);
      if (history.broken) return;
    }
  } catch (const std::bad_alloc&) {
    dropHistory(state);
    return;
  }
  if (history.continuing || history.pendingRecorded) {
    history.newestAfter = cursorPlace(state);
    try {
      if (history.newestKind == StepKind::single) closeNewestStep(history);
    } catch (const std::bad_alloc&) {
      dropHistory(state);
    }
  }
}

bool canUndo(const EditorState& state) { return state.document.history.applied > 0; }
bool canRedo(const EditorState& state) { return state.document.history.applied < state.document.history.steps.size(); }

bool undoStep(EditorState& state) {
  History& history = state.document.history;
  closeOpenStep(state);
  if (history.applied == 0) return false;
  const std::size_t index = history.applied - 1;
  const StepBytes step = readStep(history, index);
  std::size_t end = step.recordsEnd;
  StorePlace hint;
  bool haveHint = false;
  while (end > step.records) {
    const std::size_t start = recordStart(history.bytes, end);
    replayRecord(state, start, step.before.line, true, hint, haveHint);
    end = start;
  }
  history.applied -= 1;
  restoreCursor(state, step.before, haveHint ? &hint : nullptr);
  settleModified(state);
  return true;
}

bool redoStep(EditorState& state) {
  History& history = state.document.history;
  closeOpenStep(state);
  if (history.applied >= history.steps.size()) return false;
  const std::size_t index = history.applied;
  const StepBytes step = readStep(history, index);
  std::size_t at = step.records;
  const std::size_t end = step.recordsEnd;
  StorePlace hint;
  bool haveHint = false;
  while (at < end) {
    const std::size_t next = replayRecord(state, at, step.before.line, false, hint, haveHint);
    if (next == 0) break;
    at = next;
  }
  history.applied += 1;
  restoreCursor(state, step.after, haveHint ? &hint : nullptr);
  settleModified(state);
  return true;
}

void markHistorySaved(EditorState& state) {
  History& history = state.document.history;
  history.savedAt = history.firstNumber + static_cast<std::int64_t>(history.applied);
}

void dropHistory(EditorState& state) {
  History& history = state.document.history;
  history.firstNumber += static_cast<std::int64_t>(history.applied);
  history.savedAt = -1;
  history.applied = 0;
  history.dropped = 0;
  history.continuing = false;
  history.pendingRecorded = false;
  history.newestOpen = false;
  history.open = History::OpenRecord{};
  std::deque<std::uint8_t>().swap(history.bytes);
  std::deque<HistoryStep>().swap(history.steps);
  std::vector<std::uint16_t>().swap(history.captured);
  std::vector<std::uint16_t>().swap(history.capturedAfter);
}

std::size_t historyBytes(const EditorState& state) {
  const History& history = state.document.history;
  const std::size_t open = history.open.present ? recordSize(changeOf(history.open), history.newestBefore.line) : 0;
  return history.bytes.size() + open + history.steps.size() * sizeof(HistoryStep);
}

void checkHistoryAllocation(History& history) {
  if (history.allocationsBeforeFailure < 0) return;
  if (history.allocationsBeforeFailure == 0) throw std::bad_alloc();
  --history.allocationsBeforeFailure;
}

void recordChange(EditorState& state, const HistoryChange& change) {
  History& history = state.document.history;
  ensureStep(history);
  checkHistoryAllocation(history);
  const bool mergeable = !change.endChanged && change.oldCount + change.newCount <= kMergeLimit &&
                         !hasLineEnd(change.oldItems, change.oldCount) &&
                         !hasLineEnd(change.newItems, change.newCount);
  History::OpenRecord& open = history.open;
  const bool roomy = open.oldItems.size() + open.newItems.size() + change.oldCount + change.newCount <= kMergeLimit;
  if (!(mergeable && roomy && mergeIntoOpen(open, change))) {
    writeOpenRecord(history);
    if (mergeable)
      openRecord(open, change);
    else
      appendRecord(history.bytes, change, history.newestBefore.line);
  }
  keepWithinBound(state);
}

}  // namespace kelmet
