// The merging pass over one stretch of an input in memory, line by line, with
// every position a pointer into the input. Outside a group, the whole lines
// before the next spelling of "push" are copied as one block. A push line that
// opens a group is copied up to its operands as it stands; one that continues
// a group adds a space and its operands; every other line closes an open
// merged line and is copied unchanged. Comments of push lines are gathered and
// written after the merged line's end. The look past a line's start for its
// mnemonic and the byte after it may reach a few bytes into the next stretch,
// never past the input's end; a short piece is copied whole only where it
// lies inside the stretch.
#include "zorvan/stretch_pass.h"

#include <cstring>

#include "zorvan/byte_scan.h"
#include "zorvan/merging_pass.h"

namespace zorvan {

namespace {

// The outside-a-group copy looks this far ahead at a time.
constexpr std::size_t kScanWindow = 256 * 1024;
// Every this many bytes, the input the pass has left behind is let go.
constexpr std::size_t kReleaseStride = 8u << 20;
// A line is looked through for its end this much at a time.
constexpr std::size_t kLineBlock = 1u << 20;
// Pieces up to this size are copied as one fixed-size block (the bytes after
// the piece are overwritten later): no branching on the size.
constexpr std::size_t kShortPiece = kStretchSlack;

// The last LF in [from, to), or null: a few bytes back one at a time (a
// spelling of "push" mostly starts its line's first word, after a short
// indentation), then memrchr.
const char* lastLineFeed(const char* from, const char* to) {
  constexpr std::ptrdiff_t kNear = 16;
  const char* const near = to - from > kNear ? to - kNear : from;
  for (const char* at = to; at > near; --at)
    if (at[-1] == '\n') return at - 1;
  if (near == from) return nullptr;
  return static_cast<const char*>(memrchr(from, '\n', static_cast<std::size_t>(near - from)));
}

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
  void handOver();
  void closeGroup();
  void gatherComment(const char* from, std::size_t count);

  void letGo(const char* upTo) {
    input_.doneWith(static_cast<std::size_t>(released_ - begin_), static_cast<std::size_t>(upTo - begin_));
    released_ = upTo;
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
  const char* released_ = nullptr;  // the input before it is let go
  BlockMasks masks_;
  std::uint64_t lines_ = 0;
  const ScanWidth scanWidth_ = bestScan();
  bool inPushGroup_ = false;
  bool groupEndsInCr_ = false;  // the group's last push line ended in CR LF
  bool inputEnded_ = false;
  char commentBuffer_[kCommentBufferSize];
  std::size_t commentBytes_ = 0;
};

StretchResult StretchPass::run(const char* line) {
  released_ = line;
  // The last stretch goes on to the empty line after a final LF, which ends
  // an open group too.
  while (!inputEnded_ && !stopped_ && (line != to_ || to_ == end_)) {
    letGoNowAndThen(line);
    if (!inPushGroup_) {
      line = copyOtherLines(line);
      if (line == to_ && to_ != end_) break;
    }
    const char* word = line + masks_.blanks(line);
    const auto rest = static_cast<std::size_t>(end_ - word);
    if (rest >= 5 && isPushMnemonic(word, rest > 5)) {
      line = pushLine(line, word);
    } else {
      if (inPushGroup_) closeGroup();
      line = copyLine(line);
    }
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
const char* StretchPass::copyOtherLines(const char* at) {
  for (;;) {
    const auto left = static_cast<std::size_t>(to_ - at);
    const char* windowEnd = at + (left < kScanWindow ? left : kScanWindow);
    const PushScan scan = scanForPush(at, windowEnd, scanWidth_);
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

// Copies the line at `at` unchanged; returns the next line. A line of many
// megabytes goes out a block at a time, its input let go behind it.
const char* StretchPass::copyLine(const char* at) {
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
const char* StretchPass::pushLine(const char* lineStart, const char* wordStart) {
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
const char* StretchPass::operands(const char* at) {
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
void StretchPass::emitLong(const char* from, std::size_t count) {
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
void StretchPass::handOver() {
  if (!stopped_ && !parts_.takePart(buffer_, used_, lines_)) stopped_ = true;
  used_ = 0;
}

// Ends the open merged line as the group's last line ended and writes the
// gathered comments after it.
void StretchPass::closeGroup() {
  if (groupEndsInCr_) put('\r');
  put('\n');
  emitLong(commentBuffer_, commentBytes_);
  commentBytes_ = 0;
  inPushGroup_ = false;
}

// A comment, from its ";" through its LF, joins the gathered ones where it
// fits whole; otherwise it is dropped whole.
void StretchPass::gatherComment(const char* from, std::size_t count) {
  if (count > kCommentBufferSize - commentBytes_) return;
  std::memcpy(commentBuffer_ + commentBytes_, from, count);
  commentBytes_ += count;
}

}  // namespace

StretchResult runStretchPass(InputStream& input, std::size_t from, std::size_t to, char* buffer,
                             std::size_t capacity, StretchParts& parts) {
  StretchPass pass(input, to, buffer, capacity, parts);
  return pass.run(input.wholeInput().data() + from);
}

std::size_t findStretchStart(std::string_view input, std::size_t from, std::size_t limit) {
  const char* const begin = input.data();
  const char* const end = begin + input.size();
  const char* line = begin + from;
  const char* const stop = begin + limit;
  // The search reads nothing before `from`, which may be let go already: a
  // line that starts right at `from` is left to the part before.
  if (from > 0) {
    const void* lf = std::memchr(line, '\n', static_cast<std::size_t>(stop - line));
    if (lf == nullptr) return kNoStretchStart;
    line = static_cast<const char*>(lf) + 1;
  }
  while (line < stop) {
    const char* word = line + countBlanks(line, static_cast<std::size_t>(end - line));
    const auto rest = static_cast<std::size_t>(end - word);
    if (!(rest >= 5 && isPushMnemonic(word, rest > 5))) return static_cast<std::size_t>(line - begin);
    if (word >= stop) return kNoStretchStart;
    const void* lf = std::memchr(word, '\n', static_cast<std::size_t>(stop - word));
    if (lf == nullptr) return kNoStretchStart;
    line = static_cast<const char*>(lf) + 1;
  }
  return kNoStretchStart;
}

}  // namespace zorvan
