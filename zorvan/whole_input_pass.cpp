// The merging pass over an input in memory, line by line, with every position
// a pointer into the input. Outside a group, the whole lines before the next
// spelling of "push" are copied as one stretch. A push line that opens a
// group is copied up to its operands as it stands; one that continues a group
// adds a space and its operands; every other line closes an open merged line
// and is copied unchanged. Comments of push lines are gathered and written
// after the merged line's end. The output is gathered in buffers of 1 MiB
// that a second thread writes while the pass fills the next.
#include "zorvan/whole_input_pass.h"

#include <cstring>
#include <memory>

#include "zorvan/background_writer.h"
#include "zorvan/byte_scan.h"

namespace zorvan {

namespace {

// The four push mnemonics. "PUSH" with a tab counts only when a byte follows.
bool isPushMnemonic(const char* window, bool byteFollows) {
  std::uint32_t letters;
  std::memcpy(&letters, window, 4);
  std::uint32_t lower, upper;
  std::memcpy(&lower, "push", 4);
  std::memcpy(&upper, "PUSH", 4);
  if (letters == lower) return window[4] == ' ' || window[4] == '\t';
  return letters == upper && (window[4] == ' ' || (window[4] == '\t' && byteFollows));
}

// The outside-a-group copy looks this far ahead at a time.
constexpr std::size_t kScanWindow = 256 * 1024;
// Every this many bytes, the input before the pass's position is let go.
constexpr std::size_t kReleaseStride = 8u << 20;

// The pass's output buffer: written out whenever it holds this much.
constexpr std::size_t kOutputBuffer = 1024 * 1024;
// Pieces up to this size are copied as one fixed-size block (the bytes after
// the piece are overwritten later): no branching on the size.
constexpr std::size_t kShortPiece = 32;

class WholeInputPass {
 public:
  WholeInputPass(InputStream& input, OutputSink& output, std::uint64_t& linesCompleted, ProgressObserver* progress)
      : input_(input),
        writer_(output, kOutputBuffer + kShortPiece),
        buffer_(writer_.buffer()),
        begin_(input.wholeInput().data()),
        end_(begin_ + input.wholeInput().size()),
        linesCompleted_(linesCompleted),
        progress_(progress) {}

  PassOutcome run();

 private:
  const char* copyOtherLines(const char* at);
  const char* pushLine(const char* lineStart, const char* wordStart);
  const char* operands(const char* at);
  // Whether a line ends at `at` (before the end): a LF, or a CR and a LF.
  // Without branches, since either answer is common.
  bool atLineEnd(const char* at) const {
    const char next = at + 1 < end_ ? at[1] : '\0';
    return (*at == '\n') | ((*at == '\r') & (next == '\n'));
  }
  void emit(const char* from, std::size_t count) {
    if (count <= kShortPiece && used_ < kOutputBuffer && end_ - from >= static_cast<std::ptrdiff_t>(kShortPiece)) {
      std::memcpy(buffer_ + used_, from, kShortPiece);
      used_ += count;
      return;
    }
    emitLong(from, count);
  }
  void emitLong(const char* from, std::size_t count);
  void put(char byte) {
    if (used_ >= kOutputBuffer) flush();
    buffer_[used_++] = byte;
  }
  void flush();
  void closeGroup();
  void gatherComment(const char* from, std::size_t count);
  void lineDone();
  void countLines(std::uint64_t lines);

  InputStream& input_;
  // Its buffers have room for a short piece copied whole past their end.
  BackgroundWriter writer_;
  char* buffer_;  // the writer's buffer being filled
  std::size_t used_ = 0;
  bool failed_ = false;
  const char* begin_;
  const char* end_;
  std::uint64_t& linesCompleted_;  // set from lines_ when the pass ends
  std::uint64_t lines_ = 0;
  ProgressObserver* progress_;
  const bool wideScan_ = hasWideScan();
  bool inPushGroup_ = false;
  bool groupEndsInCr_ = false;  // the group's last push line ended in CR LF
  bool inputEnded_ = false;
  char commentBuffer_[kCommentBufferSize];
  std::size_t commentBytes_ = 0;
};

PassOutcome WholeInputPass::run() {
  const char* line = begin_;
  const char* released = begin_;
  while (!inputEnded_ && !failed_) {
    if (!inPushGroup_) line = copyOtherLines(line);
    if (static_cast<std::size_t>(line - released) >= kReleaseStride) {
      flush();
      input_.doneWith(static_cast<std::size_t>(line - begin_));
      released = line;
    }
    const char* word = line + countBlanks(line, static_cast<std::size_t>(end_ - line));
    const auto rest = static_cast<std::size_t>(end_ - word);
    if (rest >= 5 && isPushMnemonic(word, rest > 5)) {
      line = pushLine(line, word);
    } else {
      if (inPushGroup_) closeGroup();
      const void* lf = std::memchr(line, '\n', static_cast<std::size_t>(end_ - line));
      const char* next = lf != nullptr ? static_cast<const char*>(lf) + 1 : end_;
      emit(line, static_cast<std::size_t>(next - line));
      inputEnded_ = lf == nullptr;
      line = next;
    }
    lineDone();
  }
  linesCompleted_ += lines_;
  emitLong(commentBuffer_, commentBytes_);
  if (!failed_ && (input_.wholeInputChanged() || !writer_.writeLast(used_))) failed_ = true;
  if (input_.wholeInputChanged()) return PassOutcome::readFailed;
  if (failed_) return PassOutcome::writeFailed;
  return PassOutcome::merged;
}

// Outside a group, a line is written unchanged unless its first word is a push
// mnemonic, which needs "push" or "PUSH" somewhere in it: the whole lines
// before the next such spelling go out as one stretch. Returns the first line
// left.
const char* WholeInputPass::copyOtherLines(const char* at) {
  for (;;) {
    const auto left = static_cast<std::size_t>(end_ - at);
    const char* windowEnd = at + (left < kScanWindow ? left : kScanWindow);
    const PushScan scan = scanForPush(at, windowEnd, wideScan_);
    const void* found = memrchr(at, '\n', static_cast<std::size_t>(scan.spelling - at));
    if (found == nullptr) return at;
    // No LF lies between the last one taken and the spelling.
    const char* next = static_cast<const char*>(found) + 1;
    emit(at, static_cast<std::size_t>(next - at));
    countLines(scan.lineFeeds);
    at = next;
    if (scan.spelling != windowEnd || windowEnd == end_ || failed_) return at;
  }
}

// A push line: the first of a group is written up to its operands as it
// stands (indentation, mnemonic, the blanks after it); a further one adds one
// space. Then come its operands, and the line's comment is gathered. Returns
// the next line.
const char* WholeInputPass::pushLine(const char* lineStart, const char* wordStart) {
  const char* at = wordStart + 5;
  at += countBlanks(at, static_cast<std::size_t>(end_ - at));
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
const char* WholeInputPass::operands(const char* at) {
  for (;;) {
    const char* word = at;
    for (;;) {
      at += countWordBytes(at, static_cast<std::size_t>(end_ - at));
      // A CR that no LF follows belongs to the word.
      if (at == end_ || *at != '\r' || atLineEnd(at)) break;
      ++at;
    }
    emit(word, static_cast<std::size_t>(at - word));
    // The usual end of a word is the line's: then no blanks follow.
    if (at == end_ || *at == '\r' || *at == '\n' || *at == ';') return at;
    at += countBlanks(at, static_cast<std::size_t>(end_ - at));
    if (at == end_ || *at == ';' || atLineEnd(at)) return at;
    put(' ');  // another word follows
  }
}

// Copies bytes into the buffer, writing it out as it fills. The output is
// always written from the buffer, never straight from the input: the system
// then never reads a byte of a mapping that might vanish under it.
void WholeInputPass::emitLong(const char* from, std::size_t count) {
  while (count > 0) {
    if (used_ >= kOutputBuffer) flush();
    const std::size_t room = kOutputBuffer - used_;
    const std::size_t piece = count < room ? count : room;
    std::memcpy(buffer_ + used_, from, piece);
    used_ += piece;
    from += piece;
    count -= piece;
  }
  if (used_ >= kOutputBuffer) flush();
}

// Hands the buffer to the writer, unless the input has changed: the output
// stays a true prefix of the result. After a failure nothing more is written.
void WholeInputPass::flush() {
  if (used_ > 0 && !failed_) {
    if (input_.wholeInputChanged() || !writer_.handOver(used_)) failed_ = true;
    buffer_ = writer_.buffer();
  }
  used_ = 0;
}

// Ends the open merged line as the group's last line ended and writes the
// gathered comments after it.
void WholeInputPass::closeGroup() {
  if (groupEndsInCr_) put('\r');
  put('\n');
  emitLong(commentBuffer_, commentBytes_);
  commentBytes_ = 0;
  inPushGroup_ = false;
}

// A comment, from its ";" through its LF, joins the gathered ones where it
// fits whole; otherwise it is dropped whole.
void WholeInputPass::gatherComment(const char* from, std::size_t count) {
  if (count > kCommentBufferSize - commentBytes_) return;
  std::memcpy(commentBuffer_ + commentBytes_, from, count);
  commentBytes_ += count;
}

void WholeInputPass::lineDone() {
  ++lines_;
  if (progress_ != nullptr && (lines_ & (kProgressStride - 1)) == 0) progress_->linesDone(linesCompleted_ + lines_);
}

void WholeInputPass::countLines(std::uint64_t lines) {
  const std::uint64_t before = lines_;
  lines_ += lines;
  if (progress_ != nullptr && before / kProgressStride != lines_ / kProgressStride)
    progress_->linesDone(linesCompleted_ + lines_);
}

}  // namespace

PassOutcome runWholeInputPass(InputStream& input, OutputSink& output, std::uint64_t& linesCompleted,
                              ProgressObserver* progress) {
  // With its comment buffer, the pass is large for a stack.
  auto pass = std::make_unique<WholeInputPass>(input, output, linesCompleted, progress);
  return pass->run();
}

}  // namespace zorvan
