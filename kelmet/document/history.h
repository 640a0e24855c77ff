// The edit history: what every step changed in the form, recorded so that it can
// be taken back (undo) and done again (redo).
//
// A step is what one command did (a run of typed characters, Del or Backspace at
// one place counts as one, and so does a whole paste from the terminal). It holds replacement records: "at (line, column) these
// items were replaced by those", where an item is a cell (character and
// attribute) or a line end (with the end-of-line attribute of the line it ends).
// Commands say what they are about to change (whole lines with captureLines, or
// a stretch at the cursor with captureAtCursor) and that they are done
// (finishCapture); the history reads that before and after and keeps only what
// differs, so a record costs the size of the change, not of the lines, and
// never copies the form. Undo and redo replay the records on the store
// without running any command, so the form comes back byte for byte.
//
// The history's memory has a bound; past it the oldest steps are forgotten. It is
// allocated apart from the line store: when it cannot be had, the history is
// dropped and the edit goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "kelmet/document/form_position.h"
#include "kelmet/document/history_record.h"
#include "kelmet/document/line_walk.h"
#include "kelmet/document/screen_layout.h"

namespace kelmet {

struct EditorState;

// The most memory the history holds, records and step list together.
inline constexpr std::size_t kHistoryByteLimit = std::size_t{64} << 20;

// Which steps continue one another: typed characters at consecutive positions,
// Del at one place, Backspace run leftwards. Other commands are steps of their own.
enum class StepKind : std::uint8_t { single, typing, deleting, backspacing };

// Where the cursor and the window stood.
struct CursorPlace {
  LineNumber line = 1;
  TextColumn column = 0;
  TextColumn leftColumn = 0;
  ScreenRow row = kWindowTopRow;
  friend bool operator==(const CursorPlace&, const CursorPlace&) = default;
};

// Where a step's bytes begin: the low 32 bits of the offset (the history never
// holds 4 GB, so differences of offsets are exact). The bytes are the cursor and
// window before the step, its records, and (once the step is closed) the cursor
// and window after it.
struct HistoryStep {
  std::uint32_t begin = 0;
};

struct History {
  // Records of every step, oldest first; offsets count from the first byte ever
  // written, `dropped` of them have been forgotten.
  std::deque<std::uint8_t> bytes;
  std::uint64_t dropped = 0;
  std::deque<HistoryStep> steps;
  // Steps 0..applied-1 are done; the rest can be redone.
  std::size_t applied = 0;
  // Absolute step numbers: step i of `steps` is number firstNumber + i. The form
  // is as saved when firstNumber + applied equals savedAt (-1: no state in reach
  // is the saved one).
  std::int64_t firstNumber = 0;
  std::int64_t savedAt = 0;

  // The newest step: its kind, whether the next key may continue it (it is open:
  // its closing cursor is not written yet but kept here), and where it began.
  StepKind newestKind = StepKind::single;
  bool newestOpen = false;
  CursorPlace newestBefore;
  CursorPlace newestAfter;

  // The newest step's last record while it may still grow (a run of typing or
  // of Del): kept as items, written out when another record follows or the
  // step closes.
  struct OpenRecord {
    bool present = false;
    LineNumber line = 0;
    TextColumn column = 0;
    std::vector<std::uint16_t> oldItems;
    std::vector<std::uint16_t> newItems;
    Moved moved = Moved::none;
    std::int32_t span = 0;
  } open;

  // The step being run: its depth of nesting, where it began, whether it has
  // records yet, and whether it continues the newest step.
  int depth = 0;
  CursorPlace pendingBefore;
  StepKind pendingKind = StepKind::single;
  bool pendingRecorded = false;
  bool continuing = false;
  bool modifiedBefore = false;
  bool broken = false;  // memory ran out during this step: record nothing more of it

  // The capture in progress: whole lines (first line, last line), a stretch
  // of items from a column of one line, or a field's move (its cell that goes);
  // the counters before; the items read.
  enum class Capture : std::uint8_t { none, lines, stretch, fieldMove } capturing = Capture::none;
  LineNumber captureLine = 0;
  LineNumber captureLastLine = 0;
  TextColumn captureColumn = 0;
  Moved captureMoved = Moved::none;
  std::int32_t captureSpan = 0;
  std::int32_t captureLineCountBefore = 0;
  std::int64_t captureCharCountBefore = 0;
  LineChunk* captureHead = nullptr;
  std::vector<std::uint16_t> captured;
  std::vector<std::uint16_t> capturedAfter;  // the same stretch after the command (a reused buffer)

  // The bound; tests lower it to reach it quickly.
  std::size_t byteLimit = kHistoryByteLimit;
  // Test hook: when >= 0, the number of history allocations that still succeed.
  std::int64_t allocationsBeforeFailure = -1;
};

// Around every key: the changes recorded in between form one step (nested calls
// join the outer step). A step of kind typing, deleting or backspacing continues
// the newest step when that one is of the same kind, still open, and ended where
// the cursor stands now.
void beginStep(EditorState& state, StepKind kind);
void endStep(EditorState& state);

// beginStep and endStep around a scope (also when it is left by an exception).
class StepScope {
 public:
  StepScope(EditorState& state, StepKind kind) : state_(state) { beginStep(state, kind); }
  ~StepScope() { endStep(state_); }
  StepScope(const StepScope&) = delete;
  StepScope& operator=(const StepScope&) = delete;

 private:
  EditorState& state_;
};

// Before a change to lines first..last (clamped to the form; the head of `first`
// may be given when known); finishCapture after it records what changed there.
// Outside a step both do nothing.
void captureLines(EditorState& state, LineNumber first, LineNumber last, LineChunk* firstHead = nullptr);
void finishCapture(EditorState& state);

// Before a change at the cursor (the location fields describe it) that reaches
// no further than the editing step says (see EditReach; the cells counted are
// items, so a line end between them counts one). Past the line's end the
// stretch starts at the line's end. Reading only the stretch keeps an edit on a
// long line as cheap as the edit itself; a field's move is recorded from the two
// cells that go and come, whatever the field's width.
void captureAtCursor(EditorState& state, const EditReach& reach);
// After such a change, where the cursor's column of the capture now falls (the
// command knows it); without it, finishCapture walks the line to find it.
void finishCaptureAt(EditorState& state, const LinePosition& cursorColumnNow);

// captureLines for the lifetime of a scope: a command's edit of those lines.
class LineChange {
 public:
  LineChange(EditorState& state, LineNumber first, LineNumber last, LineChunk* firstHead = nullptr)
      : state_(state) {
    captureLines(state, first, last, firstHead);
  }
  ~LineChange() { finishCapture(state_); }
  LineChange(const LineChange&) = delete;
  LineChange& operator=(const LineChange&) = delete;

 private:
  EditorState& state_;
};

// captureAtCursor for the lifetime of a scope; done() passes the position.
class CursorChange {
 public:
  CursorChange(EditorState& state, const EditReach& reach) : state_(state) { captureAtCursor(state, reach); }
  void done(const LinePosition& cursorColumnNow) { finishCaptureAt(state_, cursorColumnNow); }
  ~CursorChange() { finishCapture(state_); }
  CursorChange(const CursorChange&) = delete;
  CursorChange& operator=(const CursorChange&) = delete;

 private:
  EditorState& state_;
};

// Take back the newest done step / do the oldest undone one again. The cursor and
// the window go where they stood before (after) the step, the selection is
// cleared, modified follows the saved point. False when there is nothing to do.
bool undoStep(EditorState& state);
bool redoStep(EditorState& state);

bool canUndo(const EditorState& state);
bool canRedo(const EditorState& state);

// The form as it stands now is the one on disk (after a successful save).
void markHistorySaved(EditorState& state);

// Forgets every step (memory ran out); the form is left as it is.
void dropHistory(EditorState& state);

// Bytes the history holds (records and step list).
std::size_t historyBytes(const EditorState& state);

// The test hook: throws as memory running out would, when the hook says so.
void checkHistoryAllocation(History& history);

// For the capture: records a change into the current step (merging it with the
// step's open record where it continues it). Memory running out is the caller's
// to handle.
void recordChange(EditorState& state, const HistoryChange& change);

}  // namespace kelmet
