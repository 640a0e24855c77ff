// The edit history: steps, the capture of what a command changed, the record
// bytes, the bound, and the replay of undo and redo.
//
// Record layout (varints are 7 bits a byte, low first):
//   line, column, old item count, new item count, old and new item bytes
//   (varints);
//   flags (1 byte; bit 0: the form's last end-of-line attribute changed, followed
//   by its old and new value, one byte each);
//   the old items, then the new items, as runs: a code byte (a cell attribute,
//   or kItemLineEnd with an end-of-line attribute), a varint length and, for
//   cells, that many characters;
//   the length of all that, as a varint written backwards, so that a step's
//   records can be read from its end.
// A step: the cursor before it (line, column, left column as varints, the row as
// a byte), its records, and the cursor after it (the same fields) followed by
// that block's length in one byte.
#include "kelmet/document/history.h"

#include <algorithm>
#include <new>

#include "kelmet/document/cursor.h"
#include "kelmet/document/editor_state.h"
#include "kelmet/document/history_splice.h"

namespace kelmet {

namespace {

// Records whose items add up to more than this are not merged with the next one.
constexpr std::size_t kMergeLimit = 4096;

// The test hook: a history allocation that is to fail fails as memory would.
void allocationCheck(History& history) {
  if (history.allocationsBeforeFailure < 0) return;
  if (history.allocationsBeforeFailure == 0) throw std::bad_alloc();
  --history.allocationsBeforeFailure;
}

void putVarint(std::deque<std::uint8_t>& bytes, std::uint64_t value) {
  while (value >= 0x80) {
    bytes.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  bytes.push_back(static_cast<std::uint8_t>(value));
}

// Appends items as runs; returns the number of bytes written.
std::size_t putItems(std::deque<std::uint8_t>& bytes, const std::uint16_t* items, std::size_t count) {
  const std::size_t start = bytes.size();
  for (std::size_t i = 0; i < count;) {
    const std::uint8_t code = static_cast<std::uint8_t>(items[i] >> 8);
    std::size_t run = 1;
    while (i + run < count && (items[i + run] >> 8) == code) ++run;
    bytes.push_back(code);
    putVarint(bytes, run);
    if ((code & kItemLineEnd) == 0)
      for (std::size_t k = 0; k < run; ++k) bytes.push_back(itemCharacter(items[i + k]));
    i += run;
  }
  return bytes.size() - start;
}

// Reads the record bytes from an offset (relative to the first byte kept).
class ByteReader {
 public:
  ByteReader(const std::deque<std::uint8_t>& bytes, std::size_t at) : bytes_(bytes), at_(at) {}
  std::uint8_t byte() { return bytes_[at_++]; }
  std::uint64_t varint() {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
      const std::uint8_t b = byte();
      value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) return value;
    }
  }
  std::size_t at() const { return at_; }
  void skip(std::size_t count) { at_ += count; }

 private:
  const std::deque<std::uint8_t>& bytes_;
  std::size_t at_;
};

// The items of a record, one at a time, from their runs.
class ItemReader {
 public:
  explicit ItemReader(ByteReader reader) : reader_(reader) {}
  std::uint16_t next() {
    if (left_ == 0) {
      code_ = reader_.byte();
      left_ = reader_.varint();
    }
    --left_;
    if ((code_ & kItemLineEnd) != 0) return static_cast<std::uint16_t>(code_ << 8);
    return cellItem(reader_.byte(), code_);
  }
  std::size_t at() const { return reader_.at(); }

 private:
  ByteReader reader_;
  std::uint8_t code_ = 0;
  std::uint64_t left_ = 0;
};

struct RecordHeader {
  std::int32_t line = 0;
  std::int32_t column = 0;
  std::uint64_t oldCount = 0;
  std::uint64_t newCount = 0;
  std::uint64_t oldBytes = 0;
  std::uint64_t newBytes = 0;
  bool endChanged = false;
  std::uint8_t oldEnd = 0;
  std::uint8_t newEnd = 0;
  std::size_t itemsAt = 0;  // relative offset of the old items
};

RecordHeader readHeader(const History& history, std::size_t at) {
  ByteReader reader(history.bytes, at);
  RecordHeader header;
  header.line = static_cast<std::int32_t>(reader.varint());
  header.column = static_cast<std::int32_t>(reader.varint());
  header.oldCount = reader.varint();
  header.newCount = reader.varint();
  header.oldBytes = reader.varint();
  header.newBytes = reader.varint();
  header.endChanged = (reader.byte() & 1) != 0;
  if (header.endChanged) {
    header.oldEnd = reader.byte();
    header.newEnd = reader.byte();
  }
  header.itemsAt = reader.at();
  return header;
}

// The start of the record that ends at `end`.
std::size_t recordStart(const History& history, std::size_t end) {
  std::uint64_t length = 0;
  std::size_t at = end;
  for (int shift = 0;; shift += 7) {
    const std::uint8_t b = history.bytes[--at];
    length |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) break;
  }
  return at - static_cast<std::size_t>(length);
}

std::size_t varintLength(std::uint64_t value) {
  std::size_t length = 1;
  for (; value >= 0x80; value >>= 7) ++length;
  return length;
}

void putCursor(std::deque<std::uint8_t>& bytes, const CursorPlace& place) {
  putVarint(bytes, static_cast<std::uint32_t>(place.line));
  putVarint(bytes, static_cast<std::uint32_t>(place.column));
  putVarint(bytes, static_cast<std::uint32_t>(place.leftColumn));
  bytes.push_back(static_cast<std::uint8_t>(place.row));
}

CursorPlace readCursor(ByteReader& reader) {
  CursorPlace place;
  place.line = static_cast<std::int32_t>(reader.varint());
  place.column = static_cast<std::int32_t>(reader.varint());
  place.leftColumn = static_cast<std::int32_t>(reader.varint());
  place.row = reader.byte();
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
  result.after = readCursor(tail);
  return result;
}

// Writes the newest step's closing cursor: it can no longer be continued.
void closeNewestStep(History& history) {
  if (!history.newestOpen) return;
  history.newestOpen = false;
  const std::size_t start = history.bytes.size();
  putCursor(history.bytes, history.newestAfter);
  history.bytes.push_back(static_cast<std::uint8_t>(history.bytes.size() - start));
}

CursorPlace cursorPlace(const EditorState& state) {
  return CursorPlace{state.cursorLine, state.cursorColumn, state.leftColumn, state.cursorRow};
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
  allocationCheck(history);
  closeNewestStep(history);
  history.steps.push_back(HistoryStep{static_cast<std::uint32_t>(endOfBytes(history))});
  putCursor(history.bytes, history.pendingBefore);
  history.applied = history.steps.size();
  history.pendingRecorded = true;
  history.newestKind = history.pendingKind;
  history.newestOpen = true;  // until endStep: its closing cursor is not written yet
  history.newestAfter = history.pendingBefore;
  history.newestRecords = endOfBytes(history);
}

// Past the bound the oldest steps go; a step that alone is too large cannot be
// kept, and then nothing is (the step would come back incomplete).
void keepWithinBound(EditorState& state) {
  History& history = state.history;
  while (historyBytes(state) > history.byteLimit && history.steps.size() > 1) forgetOldestStep(history);
  if (historyBytes(state) > history.byteLimit) {
    dropHistory(state);
    history.broken = true;
  }
}

struct Change {
  std::int32_t line;
  std::int32_t column;
  const std::uint16_t* oldItems;
  std::size_t oldCount;
  const std::uint16_t* newItems;
  std::size_t newCount;
  bool endChanged;
  std::uint8_t oldEnd;
  std::uint8_t newEnd;
};

void appendRecord(History& history, const Change& change) {
  allocationCheck(history);
  std::deque<std::uint8_t>& bytes = history.bytes;
  const std::size_t start = bytes.size();
  // The old items' byte length goes into the header, so they are encoded first
  // into the tail and the header is put in front of them afterwards.
  std::deque<std::uint8_t> header;
  std::deque<std::uint8_t> items;
  const std::size_t oldBytes = putItems(items, change.oldItems, change.oldCount);
  const std::size_t newBytes = putItems(items, change.newItems, change.newCount);
  putVarint(header, static_cast<std::uint64_t>(change.line));
  putVarint(header, static_cast<std::uint64_t>(change.column));
  putVarint(header, change.oldCount);
  putVarint(header, change.newCount);
  putVarint(header, oldBytes);
  putVarint(header, newBytes);
  header.push_back(change.endChanged ? 1 : 0);
  if (change.endChanged) {
    header.push_back(change.oldEnd);
    header.push_back(change.newEnd);
  }
  bytes.insert(bytes.end(), header.begin(), header.end());
  bytes.insert(bytes.end(), items.begin(), items.end());
  // The length as a varint with its bytes in reverse order: read from the end,
  // its low seven bits come first.
  const std::size_t trailer = bytes.size();
  putVarint(bytes, bytes.size() - start);
  std::reverse(bytes.begin() + static_cast<std::ptrdiff_t>(trailer), bytes.end());
}

std::vector<std::uint16_t> readItems(const History& history, std::size_t at, std::uint64_t count) {
  std::vector<std::uint16_t> items;
  items.reserve(count);
  ItemReader reader(ByteReader(history.bytes, at));
  for (std::uint64_t i = 0; i < count; ++i) items.push_back(reader.next());
  return items;
}

bool hasLineEnd(const std::uint16_t* items, std::size_t count) {
  return std::any_of(items, items + count, [](std::uint16_t item) { return isLineEnd(item); });
}

// A change inside what the step's previous change put in (typing on at the next
// column) merges with it: one record for the run.
bool mergeWithPrevious(History& history, const Change& change) {
  if (history.steps.empty() || change.endChanged || hasLineEnd(change.oldItems, change.oldCount) ||
      hasLineEnd(change.newItems, change.newCount))
    return false;
  if (!history.newestOpen || endOfBytes(history) == history.newestRecords) return false;
  const std::size_t end = history.bytes.size();
  const std::size_t start = recordStart(history, end);
  const RecordHeader previous = readHeader(history, start);
  if (previous.endChanged || previous.line != change.line || previous.oldCount + previous.newCount > kMergeLimit)
    return false;
  const std::int64_t offset = static_cast<std::int64_t>(change.column) - previous.column;
  if (offset < 0 || static_cast<std::uint64_t>(offset) + change.oldCount > previous.newCount) return false;
  std::vector<std::uint16_t> oldItems = readItems(history, previous.itemsAt, previous.oldCount);
  std::vector<std::uint16_t> newItems = readItems(history, previous.itemsAt + previous.oldBytes, previous.newCount);
  if (hasLineEnd(newItems.data(), newItems.size())) return false;
  std::vector<std::uint16_t> merged(newItems.begin(), newItems.begin() + offset);
  merged.insert(merged.end(), change.newItems, change.newItems + change.newCount);
  merged.insert(merged.end(), newItems.begin() + offset + static_cast<std::ptrdiff_t>(change.oldCount), newItems.end());
  history.bytes.erase(history.bytes.begin() + static_cast<std::ptrdiff_t>(start), history.bytes.end());
  appendRecord(history, Change{previous.line, previous.column, oldItems.data(), oldItems.size(), merged.data(),
                               merged.size(), false, 0, 0});
  return true;
}

// Undoes (or redoes) the record at `at`; `hint` is the place of the record
// replayed before, near which this one usually lies. Returns the offset after
// the record.
std::size_t replayRecord(EditorState& state, std::size_t at, bool undo, StorePlace& hint, bool& haveHint) {
  const History& history = state.history;
  const RecordHeader header = readHeader(history, at);
  StorePlace place;
  if (!placeAt(state, header.line, header.column, haveHint ? &hint : nullptr, place)) return 0;
  const std::uint64_t removed = undo ? header.newCount : header.oldCount;
  const std::uint64_t inserted = undo ? header.oldCount : header.newCount;
  const std::size_t itemsAt = undo ? header.itemsAt : header.itemsAt + header.oldBytes;
  if (!removeItems(state, place, removed)) return 0;
  ItemReader reader(ByteReader(history.bytes, itemsAt));
  for (std::uint64_t i = 0; i < inserted; ++i) insertItem(state, place, reader.next());
  if (header.endChanged) setLastLineEnd(place, undo ? header.oldEnd : header.newEnd);
  hint = place;
  haveHint = true;
  const std::size_t body = header.itemsAt + header.oldBytes + header.newBytes;
  return body + varintLength(body - at);
}

// The cursor and the window as they stood at `place`; the selection is cleared.
void restoreCursor(EditorState& state, const CursorPlace& place, const StorePlace* hint) {
  state.cursorLine = std::clamp(place.line, 1, state.lineCount);
  state.cursorColumn = std::max(place.column, 0);
  state.leftColumn = std::max(place.leftColumn, 0);
  state.cursorRow = place.row;
  if (state.cursorRow < 2 || state.cursorRow > 24) state.cursorRow = 2;
  if (state.cursorLine - state.cursorRow + 2 < 1) state.cursorRow = static_cast<std::int16_t>(state.cursorLine + 1);
  state.topLine = state.cursorLine - state.cursorRow + 2;
  // The window's old head may be gone: walk from line 1, the last line or the hint.
  state.topLineHead = lineHeadNear(state, state.topLine, hint, false);
  state.selStart = state.selEnd = Mark{state.cursorLine, state.cursorColumn};
  state.selecting = state.wasSelecting = false;
  state.prevCursorLine = state.cursorLine;
  state.prevCursorColumn = state.cursorColumn;
  locateCursor(state);
  followCursorHorizontally(state);
  state.refreshRows = 25;
}

void settleModified(EditorState& state) {
  History& history = state.history;
  state.modified = history.firstNumber + static_cast<std::int64_t>(history.applied) != history.savedAt;
  // Undo and redo run inside a key's step: what they did to modified is no change.
  history.modifiedBefore = state.modified;
}

// Closing writes the step's last bytes: without memory for them, the history goes.
void closeOpenStep(EditorState& state) {
  try {
    closeNewestStep(state.history);
  } catch (const std::bad_alloc&) {
    dropHistory(state);
  }
}

}  // namespace

void beginStep(EditorState& state, StepKind kind) {
  History& history = state.history;
  if (history.depth++ > 0) return;
  const CursorPlace here = cursorPlace(state);
  history.pendingBefore = here;
  history.pendingKind = kind;
  history.pendingRecorded = false;
  history.broken = false;
  history.modifiedBefore = state.modified;
  history.capturing = false;
  history.continuing = kind != StepKind::single && history.applied == history.steps.size() &&
                       !history.steps.empty() && history.newestOpen && history.newestKind == kind &&
                       history.newestAfter == here;
  if (!history.continuing) closeOpenStep(state);
}

void endStep(EditorState& state) {
  History& history = state.history;
  if (history.depth == 0 || --history.depth > 0) return;
  history.capturing = false;
  if (history.broken) return;
  try {
    // A command that marked an unmodified form modified without changing it is
    // a step too: undoing it gives back the unmodified form.
    if (!history.continuing && !history.pendingRecorded && !history.modifiedBefore && state.modified) {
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

void captureLines(EditorState& state, std::int32_t first, std::int32_t last, LineChunk* firstHead) {
  History& history = state.history;
  history.capturing = false;
  if (history.depth == 0 || history.broken) return;
  first = std::clamp(first, 1, state.lineCount);
  last = std::clamp(last, first, state.lineCount);
  LineChunk* head = firstHead != nullptr ? firstHead : lineHeadNear(state, first, nullptr, true);
  try {
    allocationCheck(history);
    history.captured.clear();
    readLines(head, last - first + 1, history.captured);
  } catch (const std::bad_alloc&) {
    dropHistory(state);
    history.broken = true;
    return;
  }
  history.capturing = true;
  history.captureLine = first;
  history.captureLastLine = last;
  history.captureLineCountBefore = state.lineCount;
  history.captureHead = head;
}

void finishCapture(EditorState& state) {
  History& history = state.history;
  if (!history.capturing) return;
  history.capturing = false;
  if (history.broken) return;
  try {
    allocationCheck(history);
    const std::vector<std::uint16_t>& before = history.captured;
    const std::int32_t lastAfter = history.captureLastLine + (state.lineCount - history.captureLineCountBefore);
    std::vector<std::uint16_t>& after = history.capturedAfter;
    after.clear();
    readLines(history.captureHead, lastAfter - history.captureLine + 1, after);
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
    std::size_t prefix = 0;
    const std::size_t shorter = std::min(beforeCount, afterCount);
    while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
    if (prefix == beforeCount && prefix == afterCount && !endChanged) return;  // nothing changed
    std::size_t suffix = 0;
    while (suffix < shorter - prefix && before[beforeCount - 1 - suffix] == after[afterCount - 1 - suffix]) ++suffix;

    Change change{history.captureLine, 0, before.data() + prefix, beforeCount - prefix - suffix,
                  after.data() + prefix, afterCount - prefix - suffix, endChanged, oldEnd, newEnd};
    for (std::size_t i = 0; i < prefix; ++i) {
      if (isLineEnd(before[i])) {
        change.line += 1;
        change.column = 0;
      } else {
        change.column += 1;
      }
    }
    ensureStep(history);
    if (!mergeWithPrevious(history, change)) appendRecord(history, change);
    keepWithinBound(state);
  } catch (const std::bad_alloc&) {
    dropHistory(state);
    history.broken = true;
  }
  // The buffers are kept for the next key; one that a long line grew is given back.
  constexpr std::size_t kKeptCapture = std::size_t{1} << 16;
  for (std::vector<std::uint16_t>* buffer : {&history.captured, &history.capturedAfter}) {
    buffer->clear();
    if (buffer->capacity() > kKeptCapture) buffer->shrink_to_fit();
  }
}

bool canUndo(const EditorState& state) { return state.history.applied > 0; }
bool canRedo(const EditorState& state) { return state.history.applied < state.history.steps.size(); }

bool undoStep(EditorState& state) {
  History& history = state.history;
  closeOpenStep(state);
  if (history.applied == 0) return false;
  const std::size_t index = history.applied - 1;
  const StepBytes step = readStep(history, index);
  std::size_t end = step.recordsEnd;
  StorePlace hint;
  bool haveHint = false;
  while (end > step.records) {
    const std::size_t start = recordStart(history, end);
    replayRecord(state, start, true, hint, haveHint);
    end = start;
  }
  history.applied -= 1;
  restoreCursor(state, step.before, haveHint ? &hint : nullptr);
  settleModified(state);
  return true;
}

bool redoStep(EditorState& state) {
  History& history = state.history;
  closeOpenStep(state);
  if (history.applied >= history.steps.size()) return false;
  const std::size_t index = history.applied;
  const StepBytes step = readStep(history, index);
  std::size_t at = step.records;
  const std::size_t end = step.recordsEnd;
  StorePlace hint;
  bool haveHint = false;
  while (at < end) {
    const std::size_t next = replayRecord(state, at, false, hint, haveHint);
    if (next == 0) break;
    at = next;
  }
  history.applied += 1;
  restoreCursor(state, step.after, haveHint ? &hint : nullptr);
  settleModified(state);
  return true;
}

void markHistorySaved(EditorState& state) {
  History& history = state.history;
  history.savedAt = history.firstNumber + static_cast<std::int64_t>(history.applied);
}

void dropHistory(EditorState& state) {
  History& history = state.history;
  history.firstNumber += static_cast<std::int64_t>(history.applied);
  history.savedAt = -1;
  history.applied = 0;
  history.dropped = 0;
  history.continuing = false;
  history.pendingRecorded = false;
  history.newestOpen = false;
  std::deque<std::uint8_t>().swap(history.bytes);
  std::deque<HistoryStep>().swap(history.steps);
  std::vector<std::uint16_t>().swap(history.captured);
  std::vector<std::uint16_t>().swap(history.capturedAfter);
}

std::size_t historyBytes(const EditorState& state) {
  return state.history.bytes.size() + state.history.steps.size() * sizeof(HistoryStep);
}

}  // namespace kelmet
