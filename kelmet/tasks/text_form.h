// Plain text read back as a form: UTF-8 lines, each character turned into the
// code page 866 byte whose glyph it is (the inverse of the text export), every
// cell a label except runs of two or more "_", which become fields of their
// width filled with spaces; every line's end closed, so that each field keeps
// the width drawn.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelmet {

struct EditorState;

// The end-of-line attribute of every line made from text: the header kind.
inline constexpr std::uint8_t kClosedLineEnd = 2;

// Reads UTF-8 text (LF or CR LF line ends; the last line's end is optional; a
// byte order mark at the start is skipped) into the store of a state that has
// none yet (createStore is run here), line by line, counting lineCount and
// charCount as loading does. False at the first character the form cannot hold,
// with error naming its line and column ("line 3, column 14: ..."), or when the
// form would pass the counters (error "too large").
bool readTextForm(EditorState& state, std::string_view text, std::string& error);

}  // namespace kelmet
