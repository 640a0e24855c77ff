// The two file formats of a form: reading them into the line store and writing
// the store out in them.
#pragma once

#include <cstdint>
#include <span>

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

}  // namespace kelmet
