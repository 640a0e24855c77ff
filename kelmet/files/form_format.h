// The two file formats of a form: reading them into the line store and writing
// the store out in them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kelmet {

struct EditorState;
class AttributeOverlay;
struct BlockWriter;
class ProgressMeter;
class Utf8Tally;

// Reads the text file block by block into the store created by createStore. Only
// the pair CR LF ends a line; every other byte, a CR elsewhere included, is a
// cell. False on a read error, or when the file grew past what the counters hold
// (errno EFBIG).
// The meter, when given, is told the bytes read so far; the tally, when given,
// counts the text's bytes for its UTF-8 look.
bool readTextFile(EditorState& state, int fd, ProgressMeter* meter = nullptr, Utf8Tally* tally = nullptr);

// Lays the attribute file's runs over the loaded lines, from line 1 on. Runs that
// reach past a line, and everything after the end-of-line byte of the last line,
// are ignored; what the file does not reach keeps 0. False on a read error.
bool readAttributeFile(EditorState& state, int fd);

// Lays bytes of the attribute file over the lines through the overlay. A byte is
// a run (count in its upper six bits, attribute in its lower two) or, with count
// 0, the end-of-line byte that closes a line. False once the overlay has passed
// the end-of-line byte of the last line it reaches (the rest is ignored).
bool layRunBytes(AttributeOverlay& overlay, std::span<const std::uint8_t> bytes);

// Writes the form in the two formats. Runs go on across chunks, close at every
// line end and split at 63 cells; lineCount says how many lines are written.
void encodeForm(const EditorState& state, BlockWriter& text, BlockWriter& attributes);

// The runs of one line's attributes as encodeForm writes them: stretches of equal
// attributes, fed in pieces (a run goes on from one piece into the next), split
// at 63 cells, closed by the line's end-of-line byte.
class RunWriter {
 public:
  explicit RunWriter(BlockWriter& out) : out_(out) {}
  void cells(const std::uint8_t* attributes, std::size_t count);
  // count cells of one attribute.
  void repeat(std::uint8_t attribute, std::size_t count);
  void endLine(std::uint8_t endOfLine);

 private:
  BlockWriter& out_;
  std::size_t count_ = 0;
  std::uint8_t attribute_ = 0;
};

// One line of a form made outside the store, in the two formats as encodeForm
// writes the store's: its cells into text (after the CR LF that ends the line
// before, unless it is the first), their runs and its end-of-line byte into
// attributes. attributes holds one attribute per cell of characters.
void encodeLine(std::string_view characters, std::string_view cellAttributes, std::uint8_t endOfLine, bool first,
                BlockWriter& text, BlockWriter& attributes);

}  // namespace kelmet
