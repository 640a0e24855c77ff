// The document invariant checker. One pass over every line and chunk, collecting
// problems as text; a set of visited chunks catches cycles and chunks linked in
// two places (the spare among them).
#include "tests/support/invariants.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <unordered_set>

#include "kelmet/document/editor_state.h"
#include "kelmet/document/view_positions.h"

namespace kelmet::testing {
namespace {

// Walks the line store from firstLineHead, the chunks of a line inside the loop over the lines,
// and gathers broken rules as text instead of stopping at the first. One Problems and one set of
// visited chunks serve the whole walk, while a fresh RunCheck per line reports into that same
// Problems. The cells, the lines and the top line's number counted on the way are then held
// against the document's counters and window, so those checks have to follow the walk.
class Problems {
 public:
  template <typename... Parts>
  void add(const Parts&... parts) {
    // Counts past the limit too, so that text() can tell how many were left out: of 15 problems 12
    // are printed, then "... and 3 more".
    ++count_;
    if (count_ > kShown) return;
    (text_ << ... << parts);
    text_ << '\n';
  }
  bool any() const { return count_ > 0; }
  std::string text() const {
    std::string all = text_.str();
    if (count_ > kShown) all += "... and " + std::to_string(count_ - kShown) + " more\n";
    return all;
  }

 private:
  static constexpr int kShown = 12;
  int count_ = 0;
  std::ostringstream text_;
};

// Two attributes of one kind may still differ; as neighbours they are what entry() reports.
bool sameKind(std::uint8_t a, std::uint8_t b) { return hasHeaderBit(a) == hasHeaderBit(b); }

// The run invariant, checked entry by entry on the line's cells and then its
// end-of-line attribute: neighbours of one kind are equal, a run followed by a
// run of the other kind is bounded, the last run is not.
class RunCheck {
 public:
  RunCheck(Problems& problems, std::int32_t line) : problems_(problems), line_(line) {}
  void entry(std::uint8_t attribute, std::int32_t column) {
    // Column 0 has no neighbour, so the initial value of previous_ is never compared.
    if (column > 0 && !reported_) {
      if (sameKind(previous_, attribute) && previous_ != attribute) report(column, attribute, "differs from its run");
      // That a run had to be bounded shows only when the other kind begins, so the problem is
      // placed one column back, on the run's last cell.
      if (!sameKind(previous_, attribute) && !hasBoundedBit(previous_))
        report(column - 1, previous_, "ends a run that is not the last but is unbounded");
    }
    previous_ = attribute;
  }
  void end(std::uint8_t endOfLine, std::int32_t column) {
    // The end-of-line attribute is treated as one more cell, so it must continue the last run or
    // follow a bounded one. On an empty line column is 0 and just the test below applies.
    entry(endOfLine, column);
    if (hasBoundedBit(endOfLine) && !reported_) report(column, endOfLine, "(end of line) is bounded");
  }

 private:
  void report(std::int32_t column, int attribute, const char* what) {
    problems_.add("line ", line_, " column ", column, ": attribute ", attribute, " ", what, " (not normalised)");
    reported_ = true;  // one report per line is enough
  }
  Problems& problems_;
  std::int32_t line_;
  std::uint8_t previous_ = 0;
  bool reported_ = false;
};

}  // namespace

::testing::AssertionResult checkStore(const EditorState& state, const InvariantOptions& options) {
  Problems problems;
  // Kept across lines, so a chunk shared by two lines is found as well as a cycle within one; the
  // spare chunk is looked up in it later.
  std::unordered_set<const LineChunk*> seen;
  std::int64_t cells = 0;
  std::int32_t lines = 0;
  bool topFound = false;
  std::int32_t topNumber = 0;

  // Without a first line the later sums mean nothing: with 0 lines the text size would come out as
  // -2.
  if (state.document.firstLineHead == nullptr) {
    return ::testing::AssertionFailure() << "no line store (firstLineHead is null)";
  }
  if (state.document.firstLineHead->prevLine != nullptr) problems.add("line 1: prevLine is not null");

  const LineChunk* previousHead = nullptr;
  for (const LineChunk* head = state.document.firstLineHead; head != nullptr; head = head->nextLine) {
    ++lines;
    if (previousHead != nullptr && head->prevLine != previousHead)
      problems.add("line ", lines, ": prevLine is not the head of line ", lines - 1);
    if (head == state.view.topLineHead) {
      topFound = true;
      topNumber = lines;
    }
    RunCheck runs(problems, lines);
    // Runs on across the chunks of the line, so a run may span a chunk boundary and is still
    // checked as one.
    std::int32_t column = 0;
    const LineChunk* last = nullptr;
    int chunkNumber = 0;
    bool broken = false;
    for (const LineChunk* chunk = head; chunk != nullptr; chunk = chunk->nextChunk) {
      ++chunkNumber;
      // Has to stop the loop, not just report: following a chunk already visited could go round
      // forever.
      if (!seen.insert(chunk).second) {
        problems.add("line ", lines, " chunk ", chunkNumber, ": chunk already linked elsewhere (cycle or shared chunk)");
        broken = true;
        break;
      }
      if (chunk != head && chunk->prevChunk != last)
        problems.add("line ", lines, " chunk ", chunkNumber, ": prevChunk is not the chunk before it");
      // The count bounds the reads of attrs below, both the cells and the entry after them, so a
      // line with a bad count is given up before anything is read.
      if (chunk->count < 0 || chunk->count > kChunkCapacity) {
        problems.add("line ", lines, " chunk ", chunkNumber, ": count ", chunk->count, " outside 0..35");
        broken = true;
        break;
      }
      if (chunk != head && chunk->count == 0 && !options.emptyChunksBehindHeads)
        problems.add("line ", lines, " chunk ", chunkNumber, ": empty chunk behind the line head");
      for (int i = 0; i < chunk->count; ++i, ++column) {
        const std::uint8_t attribute = chunk->attrs[i];
        if (attribute > 3) problems.add("line ", lines, " column ", column, ": attribute ", int(attribute), " outside 0..3");
        if (options.normalised) runs.entry(attribute, column);
      }
      cells += chunk->count;
      last = chunk;
    }
    if (!broken && last != nullptr) {
      // The end-of-line attribute lies right behind the cells of the last chunk: attrs[5] when it
      // holds 5 cells, attrs[0] when it holds none.
      const std::uint8_t endOfLine = last->attrs[last->count];
      if (endOfLine > 3) problems.add("line ", lines, ": end-of-line attribute ", int(endOfLine), " outside 0..3");
      if (options.normalised) runs.end(endOfLine, column);
    }
    // A broken chunk ends the whole walk, not just its line. The totals then stay short, so the
    // counter checks below may add problems that merely follow from this one.
    if (broken) break;
    // Tested before moving on, so that a loop among the lines is named as such; the chunk loop
    // would count one more line and call it a shared chunk.
    if (head->nextLine != nullptr && seen.count(head->nextLine) != 0) {
      problems.add("line ", lines, ": nextLine leads back into the store (cycle)");
      break;
    }
    previousHead = head;
  }

  // Two bytes for each line break and none after the last line: lines of 3, 0 and 4 cells give 7 +
  // 2 * 2 = 11.
  const std::int64_t textSize = cells + 2 * std::int64_t(lines - 1);
  if (state.document.charCount != textSize)
    problems.add("charCount ", state.document.charCount, " but the text would be ", textSize, " bytes (", cells, " cells, ", lines,
                 " lines)");
  if (state.document.lineCount != lines) problems.add("lineCount ", state.document.lineCount, " but the store holds ", lines, " lines");
  // A null lastLineHead is accepted; once set, it must match the last line walked.
  if (state.document.lastLineHead != nullptr && state.document.lastLineHead != previousHead)
    problems.add("lastLineHead is not the head of the last line");
  if (!topFound) problems.add("topLineHead is not the head of any line");

  if (before(state.document.selEnd, state.document.selStart))
    problems.add("selStart (", state.document.selStart.line, ",", state.document.selStart.column, ") after selEnd (", state.document.selEnd.line,
                 ",", state.document.selEnd.column, ")");

  if (state.document.cutBufferHead == nullptr) {
    problems.add("cut buffer has no block");
  } else {
    // The fill applies to the newest block alone and counts bytes of two-byte pairs, hence even;
    // Editor::cutBuffer reads the older blocks as full.
    if (state.document.cutBufferFill < 0 || state.document.cutBufferFill > kClipBlockBytes || state.document.cutBufferFill % 2 != 0)
      problems.add("cutBufferFill ", state.document.cutBufferFill, " is not an even number 0..40");
    std::unordered_set<const ClipBlock*> blocks;
    for (const ClipBlock* block = state.document.cutBufferHead; block != nullptr; block = block->older) {
      if (!blocks.insert(block).second) {
        problems.add("cut buffer blocks form a cycle");
        break;
      }
    }
    // As older blocks count as full, fill 0 can mean an empty buffer only while the head is the
    // single block.
    if (state.document.cutBufferFill == 0 && state.document.cutBufferHead->older != nullptr)
      problems.add("cut buffer empty (fill 0) but holds older blocks");
  }

  if (options.spare) {
    if (state.document.spareChunk == nullptr) {
      problems.add("no spare chunk");
    } else {
      if (state.document.spareChunk->count != 0) problems.add("spare chunk count ", state.document.spareChunk->count, ", not 0");
      if (state.document.spareChunk->nextChunk != nullptr) problems.add("spare chunk has a nextChunk");
      if (seen.count(state.document.spareChunk) != 0) problems.add("spare chunk is linked into the store");
    }
  }

  // Needs topNumber, so it is skipped when the top line was not found, which has been reported
  // above.
  if (options.window && topFound) {
    if (state.view.cursorRow < 2 || state.view.cursorRow > 24) problems.add("cursorRow ", state.view.cursorRow, " outside 2..24");
    if (topNumber + rowsBelowWindowTop(state.view.cursorRow) != state.document.cursorLine)
      problems.add("window: topLineHead is line ", topNumber, " and cursorRow ", state.view.cursorRow,
                   ", but cursorLine is ", state.document.cursorLine);
    if (state.document.cursorLine > lines) problems.add("cursorLine ", state.document.cursorLine, " beyond the last line ", lines);
  }

  if (!problems.any()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "document invariants broken:\n" << problems.text();
}

::testing::AssertionResult checkInvariants(const EditorState& state, bool expectNormalised) {
  InvariantOptions options;
  options.normalised = expectNormalised;
  return checkStore(state, options);
}

}  // namespace kelmet::testing
