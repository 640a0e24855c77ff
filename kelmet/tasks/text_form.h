// Plain text read back as a form: UTF-8 lines, each character turned into the
// code page 866 byte whose glyph it is (the inverse of the text export), every
// cell a label except runs of two or more "_", which become fields of their
// width filled with spaces; every line's end closed, so that each field keeps
// the width drawn.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelmet {

struct EditorState;

// One line of the form: its code page 866 bytes and their CellAttributes, the
// runs normalised (alternating kinds, every run bounded but the one the line's
// closed end continues).
struct TextFormLine {
  std::string characters;
  std::string attributes;
};

// The end-of-line attribute of every line made from text: the header kind.
inline constexpr std::uint8_t kClosedLineEnd = 2;

// The lines of UTF-8 text (LF or CR LF line ends; the last line's end is
// optional; a byte order mark at the start is skipped). False at the first
// character the form cannot hold, with error naming its line and column
// ("line 3, column 14: ...").
bool textFormLines(std::string_view text, std::vector<TextFormLine>& lines, std::string& error);

// Builds the lines into the store of a state with no store yet (createStore is
// run here), counting lineCount and charCount as loading does.
void buildTextForm(EditorState& state, const std::vector<TextFormLine>& lines);

}  // namespace kelmet
