// The merging pass, line by line. Each line is classified by its first word: the
// indentation is read first, then the five-byte mnemonic window and the byte
// after it. A push line that opens a group is copied up to its operands; one
// that continues a group adds a space and its operands to the open merged line;
// every other line closes an open merged line and is copied unchanged from its
// first byte. Comments of push lines are gathered and written after the merged
// line's end.
#include "zorvan/merging_pass.h"

#include <algorithm>
#include <cstring>

#include "zorvan/byte_scan.h"
#include "zorvan/held_indentation.h"
#include "zorvan/pass_buffers.h"
#include "zorvan/whole_input_pass.h"

namespace zorvan {

namespace {

enum class LineEnd { crlf, lf, inputEnded };

bool isBlank(int byte) { return byte == ' ' || byte == '\t'; }

// The bytes that end an operand word (a CR only when a LF follows; the caller
// looks).
bool endsWord(char byte) {
  return static_cast<unsigned char>(byte) <= ';' &&
         (byte == ' ' || byte == '\t' || byte == ';' || byte == '\n' || byte == '\r');
}

// What the start of a line showed: where its first word begins, the five-byte
// mnemonic window and the byte after it, and whether the word is a push mnemonic.
struct LineHead {
  std::uint64_t lineStart = 0;
  std::uint64_t wordStart = 0;
  // Inside a group: the indentation was not held, since it and the window
  // still lie in the read buffer, where an other line copies it from.
  bool indentationInBuffer = false;
  char window[5] = {};
  int after = -1;  // the byte after the window; -1 when none was read
  bool push = false;
};

// How the pass goes on after a line.
enum class Step { nextLine, inputEnded, holdingFailed };

class MergingPass {
 public:
  MergingPass(InputStream& input, OutputSink& output, std::uint64_t& linesCompleted,
              ProgressObserver* progress, const PassLimits& limits)
      : reader_(input, limits.readBuffer),
        writer_(output, limits.writeBuffer),
        indentation_(input, limits.indentationMemory),
        linesCompleted_(linesCompleted),
        progress_(progress),
        scanWidth_(std::min(limits.scan, bestScan())) {
    reader_.endWhen(writer_.failedFlag());
  }

  PassOutcome run();

 private:
  static constexpr int kHoldingFailed = -2;
  static constexpr int kCrLf = -3;

  // Classifying a line.
  bool readLineHead(LineHead& head);
  void readWindow(int byte, LineHead& head);
  int copyBlanks();
  bool skipBufferedBlanks(LineHead& head);
  int holdBlanks();

  // Emitting it.
  Step emitOtherLine(const LineHead& head);
  Step emitPushLine(const LineHead& head);
  bool closeGroup(bool indentationInBuffer);
  void copyOtherLines();
  bool copyRestOfLine();
  LineEnd copyOperands(int byte);
  int copyWord(int byte);
  LineEnd gatherComment();
  void writeComments();

  PassOutcome finish();
  void lineDone();

  PassReader reader_;
  PassWriter writer_;
  HeldIndentation indentation_;
  std::uint64_t& linesCompleted_;
  ProgressObserver* progress_;
  const ScanWidth scanWidth_;
  bool inPushGroup_ = false;
  LineEnd groupEnd_ = LineEnd::crlf;  // line end of the group's last push line
  char commentBuffer_[kCommentBufferSize];
  std::size_t commentBytes_ = 0;
};

PassOutcome MergingPass::run() {
  for (;;) {
    if (!inPushGroup_) copyOtherLines();
    LineHead head;
    if (!readLineHead(head)) return PassOutcome::holdingFailed;
    const Step step = head.push ? emitPushLine(head) : emitOtherLine(head);
    if (step == Step::holdingFailed) return PassOutcome::holdingFailed;
    lineDone();
    if (writer_.failed()) return PassOutcome::writeFailed;
    if (step == Step::inputEnded) break;
  }
  return finish();
}

PassOutcome MergingPass::finish() {
  writeComments();
  writer_.flush();
  if (writer_.failed()) return PassOutcome::writeFailed;
  if (reader_.failed()) return PassOutcome::readFailed;
  return PassOutcome::merged;
}

// Reads the line's indentation (copied at once outside a group, held inside
// one until the first word decides), then its mnemonic window and the byte
// after it. False when a long indentation could not be held.
bool MergingPass::readLineHead(LineHead& head) {
  int byte;
  if (!inPushGroup_) {
    // Every line outside a group keeps its indentation.
    byte = copyBlanks();
  } else if (!skipBufferedBlanks(head)) {
    indentation_.start(reader_.position());
    byte = holdBlanks();
    if (byte == kHoldingFailed) return false;
  } else {
    byte = reader_.get();
  }
  head.wordStart = byte < 0 ? reader_.position() : reader_.position() - 1;
  readWindow(byte, head);
  return true;
}

// Fills the window from the first word's first byte (`byte`, -1 at the end of
// the input) and reads the byte after it. A window that does not receive five
// bytes is never a push mnemonic; a LF ends it at once.
void MergingPass::readWindow(int byte, LineHead& head) {
  int windowBytes = 0;
  if (byte >= 0 && byte != '\n' && reader_.available() >= 5) {
    // The usual case: the window and the byte after it are in the buffer.
    const char* at = reader_.here() - 1;
    std::memcpy(head.window, at, 5);
    windowBytes = 5;
    head.after = static_cast<unsigned char>(at[5]);
    reader_.skip(5);
  } else if (byte >= 0) {
    head.window[windowBytes++] = static_cast<char>(byte);
    if (byte != '\n') {
      while (windowBytes < 5) {
        int next = reader_.get();
        if (next < 0) break;
        head.window[windowBytes++] = static_cast<char>(next);
      }
      if (windowBytes == 5) head.after = reader_.get();
    }
  }
  head.push = windowBytes == 5 && isPushMnemonic(head.window, head.after >= 0);
}

// A line that is not a push line ends an open group and is copied unchanged
// from its first word (its indentation is out already).
Step MergingPass::emitOtherLine(const LineHead& head) {
  if (inPushGroup_ && !closeGroup(head.indentationInBuffer)) return Step::holdingFailed;
  reader_.rewindTo(head.indentationInBuffer ? head.lineStart : head.wordStart);
  return copyRestOfLine() ? Step::nextLine : Step::inputEnded;
}

// Ends the open merged line as the group's last line ended, then writes the
// gathered comments and the indentation held for the line that ended the group
// (unless it was left in the read buffer).
bool MergingPass::closeGroup(bool indentationInBuffer) {
  if (groupEnd_ == LineEnd::crlf) writer_.put('\r');
  writer_.put('\n');
  writeComments();
  inPushGroup_ = false;
  return indentationInBuffer || indentation_.writeTo(writer_);
}

// The first line of a group is copied up to its operands, the mnemonic and the
// blanks after it as typed; a further line's indentation, mnemonic and the
// blanks after it become one space. Then the operands follow.
Step MergingPass::emitPushLine(const LineHead& head) {
  int byte = head.after;
  if (!inPushGroup_) {
    writer_.write(head.window, 5);
    while (isBlank(byte)) {
      writer_.put(static_cast<char>(byte));
      byte = reader_.get();
    }
  } else {
    if (!head.indentationInBuffer) indentation_.discard();
    writer_.put(' ');
    while (isBlank(byte)) byte = reader_.get();
  }
  groupEnd_ = copyOperands(byte);
  inPushGroup_ = true;
  return groupEnd_ == LineEnd::inputEnded ? Step::inputEnded : Step::nextLine;
}

// Outside a group, a line is copied unchanged unless its first word is a push
// mnemonic, which needs "push" or "PUSH" somewhere in it. So the whole lines in
// the buffer before the next such spelling are copied in one piece.
void MergingPass::copyOtherLines() {
  const char* from = reader_.here();
  const std::size_t count = reader_.available();
  if (count < 64) return;
  const PushScan scan = scanForPush(from, from + count, scanWidth_);
  const char* found = lastLineFeed(from, scan.spelling);
  if (found == nullptr) return;
  const std::size_t take = static_cast<std::size_t>(found - from) + 1;
  // No LF lies between the last one taken and the spelling.
  const std::uint64_t lines = scan.lineFeeds;
  writer_.write(from, take);
  reader_.skip(take);
  const std::uint64_t before = linesCompleted_;
  linesCompleted_ += lines;
  if (progress_ != nullptr && before / kProgressStride != linesCompleted_ / kProgressStride)
    progress_->linesDone(linesCompleted_);
}

// Copies the indentation; returns the first byte after it, -1 at the end.
int MergingPass::copyBlanks() {
  while (reader_.fill()) {
    const char* from = reader_.here();
    const std::size_t count = reader_.available();
    const std::size_t blanks = countBlanks(from, count);
    if (blanks > 0) writer_.write(from, blanks);
    if (blanks < count) {
      reader_.skip(blanks + 1);
      return static_cast<unsigned char>(from[blanks]);
    }
    reader_.skip(blanks);
  }
  return -1;
}

// The usual case inside a group: the indentation, the window and the byte
// after it all lie in the read buffer, so the indentation needs no holding (an
// other line is copied from its first byte, which is still there). Skips the
// blanks and returns true then; returns false, having read nothing, otherwise.
bool MergingPass::skipBufferedBlanks(LineHead& head) {
  const char* from = reader_.here();
  const std::size_t count = reader_.available();
  const std::size_t blanks = countBlanks(from, count);
  if (count - blanks < 6) return false;
  head.lineStart = reader_.position();
  head.indentationInBuffer = true;
  reader_.skip(blanks);
  return true;
}

// Holds the indentation for a later decision; returns the first byte after it.
int MergingPass::holdBlanks() {
  for (;;) {
    int byte = reader_.get();
    if (!isBlank(byte)) return byte;
    if (!indentation_.add(static_cast<char>(byte))) return kHoldingFailed;
  }
}

// Copies up to and including the next LF; false when the input ended first.
bool MergingPass::copyRestOfLine() {
  while (reader_.fill()) {
    const char* from = reader_.here();
    std::size_t count = reader_.available();
    const void* lf = std::memchr(from, '\n', count);
    std::size_t take = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - from) + 1 : count;
    writer_.write(from, take);
    reader_.skip(take);
    if (lf) return true;
  }
  return false;
}

// Copies the operand words of a push line, starting at `byte`, with each run of
// blanks between words made one space, up to the line's end or its comment. A
// LF ends the line, with or without a CR before it; a CR that no LF follows is
// an ordinary byte.
LineEnd MergingPass::copyOperands(int byte) {
  for (;;) {
    byte = copyWord(byte);
    if (byte == kCrLf) return LineEnd::crlf;
    while (isBlank(byte)) byte = reader_.get();
    if (byte < 0) return LineEnd::inputEnded;
    if (byte == '\n') return LineEnd::lf;
    if (byte == ';') return gatherComment();
    if (byte == '\r') {
      int next = reader_.get();
      if (next == '\n') return LineEnd::crlf;
      writer_.put(' ');
      writer_.put('\r');
      byte = next;
      continue;
    }
    writer_.put(' ');  // another word follows
  }
}

// Copies one operand word from the byte at hand on, in blocks; returns the byte
// that ended it (a blank, ";", LF), kCrLf for a CR LF, or -1 at the end.
int MergingPass::copyWord(int byte) {
  for (;;) {
    if (byte < 0 || isBlank(byte) || byte == ';' || byte == '\n') return byte;
    if (byte == '\r') {
      int next = reader_.get();
      if (next == '\n') return kCrLf;
      writer_.put('\r');
      byte = next;
      continue;
    }
    writer_.put(static_cast<char>(byte));
    if (!reader_.fill()) return -1;
    const char* from = reader_.here();
    const std::size_t count = reader_.available();
    std::size_t length = 0;
    while (length < count && !endsWord(from[length])) ++length;
    writer_.write(from, length);
    if (length < count) {
      byte = static_cast<unsigned char>(from[length]);
      reader_.skip(length + 1);
    } else {
      reader_.skip(length);
      byte = reader_.get();
    }
  }
}

// Reads the comment from its ";" (already read) through the LF that ends the
// line, or to the end of the input, into the comment buffer. A comment that does
// not fit whole is dropped whole.
LineEnd MergingPass::gatherComment() {
  const std::size_t start = commentBytes_;
  bool fits = commentBytes_ < kCommentBufferSize;
  if (fits) commentBuffer_[commentBytes_++] = ';';
  char last = ';';
  while (reader_.fill()) {
    const char* from = reader_.here();
    std::size_t count = reader_.available();
    const void* found = std::memchr(from, '\n', count);
    const char* lf = static_cast<const char*>(found);
    std::size_t take = lf ? static_cast<std::size_t>(lf - from) + 1 : count;
    if (fits && commentBytes_ + take <= kCommentBufferSize) {
      std::memcpy(commentBuffer_ + commentBytes_, from, take);
      commentBytes_ += take;
    } else if (fits) {
      fits = false;
      commentBytes_ = start;
    }
    reader_.skip(take);
    if (lf) {
      char beforeLf = take >= 2 ? lf[-1] : last;
      return beforeLf == '\r' ? LineEnd::crlf : LineEnd::lf;
    }
    last = from[count - 1];
  }
  if (!fits) commentBytes_ = start;
  return LineEnd::inputEnded;
}

void MergingPass::writeComments() {
  writer_.write(commentBuffer_, commentBytes_);
  commentBytes_ = 0;
}

void MergingPass::lineDone() {
  ++linesCompleted_;
  if (progress_ != nullptr && (linesCompleted_ & (kProgressStride - 1)) == 0) progress_->linesDone(linesCompleted_);
}

}  // namespace

PassOutcome runMergingPass(InputStream& input, OutputSink& output, std::uint64_t& linesCompleted,
                           ProgressObserver* progress, const PassLimits& limits) {
  if (!input.wholeInput().empty()) return runWholeInputPass(input, output, linesCompleted, progress, limits);
  MergingPass pass(input, output, linesCompleted, progress, limits);
  return pass.run();
}

}  // namespace zorvan
