// The two file formats of a form, both ways. The text file: code page 866 bytes,
// lines separated by CR LF. The attribute file: one byte per run of equal cell
// attributes (count in the upper six bits, at most 63; attribute in the lower
// two), and after each line's runs its end-of-line byte (count 0).
#include "kelmet/files/form_format.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>

#include "kelmet/document/editor_state.h"
#include "kelmet/document/line_walk.h"
#include "kelmet/files/block_writer.h"
#include "kelmet/files/line_splitter.h"
#include "kelmet/files/progress.h"
#include "kelmet/files/read_buffer.h"
#include "kelmet/files/utf8_look.h"

namespace kelmet {

namespace {

constexpr int kLongestRun = 63;

}  // namespace

namespace {

// The loaded lines, built in the store through its steps (appendCell, the spare).
struct StoreLines {
  EditorState& state;
  bool characters(const std::uint8_t* p, std::size_t n) {
    appendCharacters(state, p, n);
    return true;  // running out of memory ends the program in the store's steps
  }
  AfterBreak lineBreak(std::int64_t end) {
    // The line's cells so far; starting the next line counts the CR LF.
    state.document.charCount = static_cast<std::int32_t>(end - 2);
    setEndOfLine(state, 0);
    startNextLine(state);
    return AfterBreak::goOn;
  }
};

}  // namespace

// Reads the text file block by block. Only the pair CR LF ends a line; every other
// byte, a CR elsewhere included, is a cell. False on a read error, or when the file
// grew past what the counters hold since it was opened.
bool readTextFile(EditorState& state, int fd, ProgressMeter* meter, Utf8Tally* tally) {
  ReadBuffer buffer;
  StoreLines lines{state};
  LineSplitter<StoreLines> splitter;
  std::int64_t bytes = state.document.charCount;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    if (meter != nullptr) meter->at(bytes + got);
    if (bytes + got > state.document.counterLimit) {
      errno = EFBIG;
      return false;
    }
    const std::size_t n = static_cast<std::size_t>(got);
    if (tally != nullptr) tally->feed({buffer.data(), n});
    splitter.feed(buffer.data(), n, bytes, lines);
    bytes += got;
  }
  splitter.finish(lines);
  state.document.charCount = static_cast<std::int32_t>(bytes);
  setEndOfLine(state, 0);
  state.document.lastLineHead = state.document.currentLineHead;
  return true;
}

bool layRunBytes(AttributeOverlay& overlay, std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) {
    const int count = byte >> 2;
    const std::uint8_t attribute = byte & 3;
    if (count != 0)
      overlay.fill(count, CellAttribute{attribute});
    else if (!overlay.endLine(attribute))
      return false;
  }
  return true;
}

// Lays the runs of the attribute file over the lines, from line 1 on. Runs that
// reach past a line, and everything after the end-of-line byte of the last line,
// are ignored. False on a read error.
bool readAttributeFile(EditorState& state, int fd) {
  ReadBuffer buffer;
  AttributeOverlay overlay(state.document.firstLineHead);
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;  // the end of the file: what it did not reach keeps 0
    if (!layRunBytes(overlay, {buffer.data(), static_cast<std::size_t>(n)})) return true;
  }
}

void RunWriter::cells(const std::uint8_t* attributes, std::size_t count) {
  for (std::size_t i = 0; i < count;) {
    const std::uint8_t a = attributes[i];
    // The stretch of cells equal to a, eight at a time where it is long.
    std::size_t j = i + 1;
    const std::uint64_t same = 0x0101010101010101ull * a;
    for (; j + 8 <= count; j += 8) {
      std::uint64_t word;
      std::memcpy(&word, attributes + j, sizeof word);
      if (word != same) break;
    }
    while (j < count && attributes[j] == a) ++j;
    repeat(a, j - i);
    i = j;
  }
}

// A run goes on while the attribute stays; one that grows past 63 cells gives out
// full runs of 63 and goes on with the rest.
void RunWriter::repeat(std::uint8_t attribute, std::size_t count) {
  if (count == 0) return;
  if (attribute != attribute_) {
    if (count_ != 0) out_.put(static_cast<std::uint8_t>(count_ << 2 | attribute_));
    attribute_ = attribute;
    count_ = 0;
  }
  count_ += count;
  while (count_ > static_cast<std::size_t>(kLongestRun)) {
    out_.put(static_cast<std::uint8_t>(0xFC | attribute_));
    count_ -= kLongestRun;
  }
}

void RunWriter::endLine(std::uint8_t endOfLine) {
  if (count_ != 0) out_.put(static_cast<std::uint8_t>(count_ << 2 | attribute_));
  out_.put(endOfLine);
  count_ = 0;
  attribute_ = 0;
}

// The form in the two file formats. Runs go on across chunk boundaries, close at
// every line end and split at 63 cells; the end slot of a line's last chunk is its
// end-of-line byte as it stands. lineCount says how many lines are written.
void encodeForm(const EditorState& state, BlockWriter& text, BlockWriter& attributes) {
  std::int64_t linesLeft = state.document.lineCount;
  RunWriter runs(attributes);
  for (LineChunk* head = state.document.firstLineHead; head != nullptr; head = nextLineOf(head)) {
    LinePosition at = LinePosition::start(head);
    while (!at.atEnd()) {
      // A chunk's cells at a time.
      const std::span<const std::uint8_t> characters = at.restOfChunk();
      const std::span<const std::uint8_t> cellAttributes = at.restOfChunkAttributes();
      text.putBlock(characters.data(), characters.size());
      runs.cells(cellAttributes.data(), cellAttributes.size());
      at.skip(static_cast<int>(characters.size()));
    }
    runs.endLine(at.attribute());
    if (--linesLeft <= 0 || nextLineOf(head) == nullptr) break;
    text.put(0x0D);
    text.put(0x0A);
  }
}

void encodeLine(std::string_view characters, std::string_view cellAttributes, std::uint8_t endOfLine, bool first,
                BlockWriter& text, BlockWriter& attributes) {
  if (!first) {
    text.put(0x0D);
    text.put(0x0A);
  }
  text.putBlock(reinterpret_cast<const std::uint8_t*>(characters.data()), characters.size());
  RunWriter runs(attributes);
  runs.cells(reinterpret_cast<const std::uint8_t*>(cellAttributes.data()), cellAttributes.size());
  runs.endLine(endOfLine);
}

}  // namespace kelmet
