// The merging pass over one stretch of an input in memory (see stretch_pass.h),
// line by line, with every position a pointer into the input. Outside a group,
// the whole lines before the next spelling of "push" are copied as one block.
// A line that ends within the 64 bytes from its start, as nearly every line of
// assembler source does, is taken in one step from the bit masks of those
// bytes (line_masks.h): the end of its indentation, of the blanks after its
// mnemonic, of each operand word and the line's end all come from them,
// however the blanks fall. Any other line is walked a count at a time. A push line that opens a
// group is copied up to its operands as it stands; one that continues a group
// adds a space and its operands; every other line closes an open merged line
// and is copied unchanged. Comments of push lines are gathered and written
// after the merged line's end. The look past a line's start for its mnemonic
// and the byte after it may reach a few bytes into the next stretch, never
// past the input's end; the 64 bytes of a line taken in one step, and a short
// piece copied whole, lie inside the stretch.
//
// Each file that includes this compiles its own copy of the walk for one scan
// width: stretch_pass.cpp for every x86-64 processor (sixteen bytes a step),
// stretch_pass_wide.cpp and stretch_pass_widest.cpp for those with AVX2 and
// AVX-512 (thirty-two and sixty-four). Those two name, before they include
// this, the instructions the walk is compiled for (ZORVAN_WALK_TARGET), its
// width (ZORVAN_WALK_WIDTH) and the function that runs it
// (ZORVAN_WALK_ENTRY); the code below the includes is then compiled for
// those processors alone. Everything but the declarations below is the
// including file's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "zorvan/byte_scan.h"
#include "zorvan/byte_streams.h"
#include "zorvan/merging_pass.h"
#include "zorvan/stretch_pass.h"

namespace zorvan {

// The walk compiled for AVX2 and for AVX-512; runStretchPass calls them only
// where the processor has those instructions.
StretchResult walkStretchWide(InputStream& input, std::size_t from, std::size_t to, char* buffer,
                              std::size_t capacity, StretchParts& parts);
StretchResult walkStretchWidest(InputStream& input, std::size_t from, std::size_t to, char* buffer,
                                std::size_t capacity, StretchParts& parts);

}  // namespace zorvan

#ifdef ZORVAN_WALK_TARGET
#define ZORVAN_WALK_PRAGMA(...) _Pragma(#__VA_ARGS__)
#if defined(__clang__)
#define ZORVAN_WALK_BEGIN(instructions) \
  ZORVAN_WALK_PRAGMA(clang attribute push(__attribute__((target(instructions))), apply_to = function))
#define ZORVAN_WALK_END ZORVAN_WALK_PRAGMA(clang attribute pop)
#else
#define ZORVAN_WALK_BEGIN(instructions) \
  ZORVAN_WALK_PRAGMA(GCC push_options) ZORVAN_WALK_PRAGMA(GCC target(instructions))
#define ZORVAN_WALK_END ZORVAN_WALK_PRAGMA(GCC pop_options)
#endif
ZORVAN_WALK_BEGIN(ZORVAN_WALK_TARGET)
#endif

#include "zorvan/line_masks.h"

namespace zorvan {
namespace {

// The outside-a-group copy looks this far ahead at a time.
constexpr std::size_t kScanWindow = 256 * 1024;
// Every this many bytes, the input the pass has left behind is let go.
constexpr std::size_t kReleaseStride = 2u << 20;
// No larger than this is a page of memory.
constexpr std::size_t kPageReach = 64 * 1024;
// A line is looked through for its end this much at a time.
constexpr std::size_t kLineBlock = 1u << 20;
// Pieces up to this size are copied as one fixed-size block (the bytes after
// the piece are overwritten later): no branching on the size.
constexpr std::size_t kShortPiece = kStretchSlack;
// A line is taken in one step where it ends within the kLineWindow bytes from
// its start, all of them inside the stretch, and the buffer has room for twice
// as many: a line's output is no longer than the line, and its pieces are
// copied as fixed-size blocks.
constexpr std::size_t kLineRoom = 2 * kLineWindow;

template <ScanWidth kWidth>
class StretchPass {
 public:
  StretchPass(InputStream& input, std::size_t to, char* buffer, std::size_t capacity, StretchParts& parts)
      : input_(input),
        parts_(parts),
        buffer_(buffer),
        capacity_(capacity),
        begin_(input.wholeInput().data()),
        end_(begin_ + input.wholeInput().size()),
        to_(begin_ + to),
        masks_(begin_, end_) {}

  StretchResult run(const char* from);

 private:
  const char* copyOtherLines(const char* at);
  const char* quickLine(const char* line);
  const char* walkLine(const char* line);
  const char* copyLine(const char* at);
  const char* pushLine(const char* lineStart, const char* wordStart);
  const char* operands(const char* at);
  // Whether a line ends at `at` (before the end): a LF, or a CR and a LF.
  // Without branches, since either answer is common.
  bool atLineEnd(const char* at) const {
    const char next = at + 1 < end_ ? at[1] : '\0';
    return (*at == '\n') | ((*at == '\r') & (next == '\n'));
  }
  void emit(const char* from, std::size_t count) {
    // The short copy reads no further than the stretch's end: the next
    // stretch's input may be let go already.
    if (count <= kShortPiece && used_ < capacity_ && to_ - from >= static_cast<std::ptrdiff_t>(kShortPiece)) {
      std::memcpy(buffer_ + used_, from, kShortPiece);
      used_ += count;
      return;
    }
    emitLong(from, count);
  }
  void emitLong(const char* from, std::size_t count);
  void put(char byte) {
    if (used_ >= capacity_) handOver();
    buffer_[used_++] = byte;
  }
  // Copies `count` bytes of the window of the line at `line` from its byte
  // `start` on, where the buffer has a line's room.
  void takeFromWindow(const char* line, unsigned start, unsigned count) {
    if (start + kShortPiece <= kLineWindow && count <= kShortPiece) std::memcpy(buffer_ + used_, line + start, kShortPiece);
    else std::memcpy(buffer_ + used_, line + start, count);
    used_ += count;
  }
  void handOver();
  void closeGroup();
  void gatherComment(const char* from, std::size_t count);

  // Lets the input before `upTo` go. Only whole pages leave memory: the next
  // piece starts a little before `upTo`, among bytes let go already, so that
  // the page which holds `upTo` goes with it, though never before the
  // stretch's start, which a page may share with the stretch before.
  void letGo(const char* upTo) {
    input_.doneWith(static_cast<std::size_t>(released_ - begin_), static_cast<std::size_t>(upTo - begin_));
    released_ = upTo - from_ > static_cast<std::ptrdiff_t>(kPageReach) ? upTo - kPageReach : from_;
  }
  // Lets the input before `upTo` go once it has grown by the stride; no byte
  // before `upTo` is read again.
  void letGoNowAndThen(const char* upTo) {
    if (static_cast<std::size_t>(upTo - released_) >= kReleaseStride) letGo(upTo);
  }

  InputStream& input_;
  StretchParts& parts_;
  char* buffer_;
  const std::size_t capacity_;
  std::size_t used_ = 0;
  bool stopped_ = false;
  const char* begin_;  // the input's start
  const char* end_;    // the input's end
  const char* to_;     // the stretch's end
  const char* from_ = nullptr;      // the stretch's start
  const char* released_ = nullptr;  // the input before it is let go
  BlockMasks masks_;
  std::uint64_t lines_ = 0;
  bool inPushGroup_ = false;
  bool groupEndsInCr_ = false;  // the group's last push line ended in CR LF
  bool inputEnded_ = false;
  char commentBuffer_[kCommentBufferSize];
  std::size_t commentBytes_ = 0;
};

template <ScanWidth kWidth>
StretchResult StretchPass<kWidth>::run(const char* line) {
  from_ = released_ = line;
  // The last stretch goes on to the empty line after a final LF, which ends
  // an open group too.
  while (!inputEnded_ && !stopped_ && (line != to_ || to_ == end_)) {
    letGoNowAndThen(line);
    if (!inPushGroup_) {
      line = copyOtherLines(line);
      if (line == to_ && to_ != end_) break;
    }
    const char* next = to_ - line >= static_cast<std::ptrdiff_t>(kLineWindow) ? quickLine(line) : nullptr;
    line = next != nullptr ? next : walkLine(line);
    ++lines_;
  }
  // The line at the stretch's end is no push line: it ends the open group.
  if (!stopped_ && inPushGroup_ && !inputEnded_) closeGroup();
  // An input that ends inside a push line ends with that group's comments.
  emitLong(commentBuffer_, commentBytes_);
  letGo(to_);
  return {used_, lines_, stopped_};
}

// Outside a group, a line is written unchanged unless its first word is a push
// mnemonic, which needs "push" or "PUSH" somewhere in it: the whole lines
// before the next such spelling go out as one block. Returns the first line
// left. A spelling cannot cross the stretch's end, which follows a LF.
template <ScanWidth kWidth>
const char* StretchPass<kWidth>::copyOtherLines(const char* at) {
  for (;;) {
    const auto left = static_cast<std::size_t>(to_ - at);
    const char* windowEnd = at + (left < kScanWindow ? left : kScanWindow);
    const PushScan scan = scanForPush(at, windowEnd, kWidth);
    const char* found = lastLineFeed(at, scan.spelling);
    if (found == nullptr) return at;
    // No LF lies between the last one taken and the spelling.
    const char* next = found + 1;
    emit(at, static_cast<std::size_t>(next - at));
    lines_ += scan.lineFeeds;
    at = next;
    if (scan.spelling != windowEnd || windowEnd == to_ || stopped_) return at;
  }
}

// The line at `line` in one step, where it ends within its window and the
// buffer has room: returns the next line. Returns null, having done nothing,
// where the line is to be walked a count at a time (it goes on further, or a
// CR that no LF follows lies among its operands, which makes it part of a
// word) or the buffer is nearly full.
template <ScanWidth kWidth>
const char* StretchPass<kWidth>::quickLine(const char* line) {
  const LineMasks masks = lineMasks<kWidth>(line);
  if (masks.lineFeeds == 0 || used_ + kLineRoom > capacity_) return nullptr;
  // Every line taken here ends at its first LF, push line or not.
  const unsigned lineFeed = lowest(masks.lineFeeds);
  const char* const next = line + lineFeed + 1;
  // A LF is no blank: the first word starts at the LF at the latest.
  const std::uint64_t words = ~masks.blanks;
  const unsigned indent = lowest(words);
  // A mnemonic window that takes in the LF is no push mnemonic.
  if (indent + 5 > lineFeed || !isPushMnemonic(line + indent, true)) {
    if (inPushGroup_) closeGroup();
    emit(line, lineFeed + 1);
    return next;
  }
  // The operands run from the first byte after the mnemonic's blanks to the
  // first ";", the CR of the CR LF or the LF.
  const unsigned mnemonicEnd = indent + 5;
  const unsigned from = mnemonicEnd + lowest(words >> mnemonicEnd);
  const unsigned stop = from + lowest((masks.ends | masks.lineFeeds) >> from);
  const bool comment = stop < lineFeed && line[stop] == ';';
  if (stop < lineFeed && !comment && stop + 1 != lineFeed) return nullptr;
  // The operand words: the runs of bytes that are no blanks, one space
  // between them in the output.
  std::uint64_t left = words & ((std::uint64_t{1} << stop) - 1) & ~((std::uint64_t{1} << from) - 1);
  auto runLength = [&left](unsigned start) { return lowest(~(left >> start)); };
  auto dropRun = [&left] { left &= left + (left & (0 - left)); };
  if (!inPushGroup_) {
    // The line as it stands up to the end of its first word.
    unsigned through = from;
    if (left != 0) {
      through = from + runLength(from);
      dropRun();
    }
    std::memcpy(buffer_ + used_, line, kLineWindow);
    used_ += through;
    inPushGroup_ = true;
  } else {
    buffer_[used_++] = ' ';
    if (left != 0) {
      takeFromWindow(line, from, runLength(from));
      dropRun();
    }
  }
  while (left != 0) {
    const unsigned start = lowest(left);
    buffer_[used_++] = ' ';
    takeFromWindow(line, start, runLength(start));
    dropRun();
  }
  if (comment) {
    gatherComment(line + stop, lineFeed + 1 - stop);
    groupEndsInCr_ = line[lineFeed - 1] == '\r';
  } else {
    groupEndsInCr_ = stop < lineFeed;
  }
  return next;
}

// The line at `line` a count at a time; returns the next line.
template <ScanWidth kWidth>
const char* StretchPass<kWidth>::walkLine(const char* line) {
  const char* word = line + masks_.blanks(line);
  const auto rest = static_cast<std::size_t>(end_ - word);
  if (rest >= 5 && isPushMnemonic(word, rest > 5)) return pushLine(line, word);
  if (inPushGroup_) closeGroup();
  return copyLine(line);
}

// Copies the line at `at` unchanged; returns the next line. A line of many
// megabytes goes out a block at a time, its input let go behind it.
template <ScanWidth kWidth>
const char* StretchPass<kWidth>::copyLine(const char* at) {
  for (;;) {
    const auto left = static_cast<std::size_t>(end_ - at);
    const std::size_t block = left < kLineBlock ? left : kLineBlock;
    const char* lf = masks_.lineFeed(at, block);
    if (lf != nullptr) {
      const char* next = lf + 1;
      emit(at, static_cast<std::size_t>(next - at));
      return next;
    }
    emitLong(at, block);
    at += block;
    if (at == end_ || stopped_) {
      inputEnded_ = at == end_;
      return at;
    }
    letGoNowAndThen(at);
  }
}

// A push line: the first of a group is written up to its operands as it
// stands (indentation, mnemonic, the blanks after it); a further one adds one
// space. Then come its operands, and the line's comment is gathered. Returns
// the next line.
template <ScanWidth kWidth>
const char* StretchPass<kWidth>::pushLine(const char* lineStart, const char* wordStart) {
  const char* at = wordStart + 5;
  at += masks_.blanks(at);
  if (!inPushGroup_) emit(lineStart, static_cast<std::size_t>(at - lineStart));
  else put(' ');
  inPushGroup_ = true;
  at = operands(at);
  if (at == end_) {
    inputEnded_ = true;
    return at;
  }
  if (*at == ';') {
    const void* lf = std::memchr(at, '\n', static_cast<std::size_t>(end_ - at));
    const char* next = lf != nullptr ? static_cast<const char*>(lf) + 1 : end_;
    gatherComment(at, static_cast<std::size_t>(next - at));
    inputEnded_ = lf == nullptr;
    // ";" and LF are two bytes of the comment: the byte before the LF is a
    // CR only where the comment holds more.
    groupEndsInCr_ = lf != nullptr && next[-2] == '\r';
    return next;
  }
  groupEndsInCr_ = *at == '\r';
  return at + (groupEndsInCr_ ? 2 : 1);
}

// Writes the operand words from `at` on, each run of blanks between them made
// one space, up to the line's end (a LF, with or without a CR before it), its
// comment or the end of the input; returns where it stopped. A CR that no LF
// follows is an ordinary byte.
template <ScanWidth kWidth>
const char* StretchPass<kWidth>::operands(const char* at) {
  for (;;) {
    const char* word = at;
    for (;;) {
      at += masks_.wordBytes(at);
      // A CR that no LF follows belongs to the word.
      if (at == end_ || *at != '\r' || atLineEnd(at)) break;
      ++at;
    }
    emit(word, static_cast<std::size_t>(at - word));
    // The usual end of a word is the line's: then no blanks follow.
    if (at == end_ || *at == '\r' || *at == '\n' || *at == ';') return at;
    at += masks_.blanks(at);
    if (at == end_ || *at == ';' || atLineEnd(at)) return at;
    put(' ');  // another word follows
  }
}

// Copies bytes into the buffer, handing it over as it fills. The output is
// always written from the buffer, never straight from the input: the system
// then never reads a byte of a mapping that might vanish under it.
template <ScanWidth kWidth>
void StretchPass<kWidth>::emitLong(const char* from, std::size_t count) {
  while (count > 0 && !stopped_) {
    if (used_ >= capacity_) handOver();
    const std::size_t room = capacity_ - used_;
    const std::size_t piece = count < room ? count : room;
    std::memcpy(buffer_ + used_, from, piece);
    used_ += piece;
    from += piece;
    count -= piece;
  }
  if (used_ >= capacity_) handOver();
}

// Hands the full buffer over. After a refusal the stretch only runs to its
// stop, its output dropped.
template <ScanWidth kWidth>
void StretchPass<kWidth>::handOver() {
  if (!stopped_ && !parts_.takePart(buffer_, used_, lines_)) stopped_ = true;
  used_ = 0;
}

// Ends the open merged line as the group's last line ended and writes the
// gathered comments after it.
template <ScanWidth kWidth>
void StretchPass<kWidth>::closeGroup() {
  if (groupEndsInCr_) put('\r');
  put('\n');
  emitLong(commentBuffer_, commentBytes_);
  commentBytes_ = 0;
  inPushGroup_ = false;
}

// A comment, from its ";" through its LF, joins the gathered ones where it
// fits whole; otherwise it is dropped whole.
template <ScanWidth kWidth>
void StretchPass<kWidth>::gatherComment(const char* from, std::size_t count) {
  if (count > kCommentBufferSize - commentBytes_) return;
  std::memcpy(commentBuffer_ + commentBytes_, from, count);
  commentBytes_ += count;
}

template <ScanWidth kWidth>
StretchResult walkStretch(InputStream& input, std::size_t from, std::size_t to, char* buffer, std::size_t capacity,
                          StretchParts& parts) {
  StretchPass<kWidth> pass(input, to, buffer, capacity, parts);
  return pass.run(input.wholeInput().data() + from);
}

}  // namespace

#ifdef ZORVAN_WALK_ENTRY
StretchResult ZORVAN_WALK_ENTRY(InputStream& input, std::size_t from, std::size_t to, char* buffer,
                                std::size_t capacity, StretchParts& parts) {
  return walkStretch<ZORVAN_WALK_WIDTH>(input, from, to, buffer, capacity, parts);
}
#endif

}  // namespace zorvan

#ifdef ZORVAN_WALK_TARGET
ZORVAN_WALK_END
#endif
