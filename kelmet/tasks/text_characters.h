// The characters of text from other systems, for the form made from text:
// composed to Unicode's normalisation form C with Debian's libutf8proc (so that
// "и" followed by a combining breve, as macOS and some word processors write it,
// is the one character "й" that code page 866 has), a piece of the text at a
// time, cut where no composition reaches across, a piece checked as UTF-8 and
// left as it is when composing cannot change it; and the plain counterparts of
// the typographic characters that --approximate writes instead of them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelmet {

// Where a piece of text that starts at `from` may end, at least `least` bytes on,
// so that the pieces compose as the whole would: before a character that no
// composition reaches back across and that is no line's LF after its CR (an
// ASCII character, or a Cyrillic letter: lead byte D0 or D1). npos when the text
// holds no such place after that.
std::size_t safeCut(std::string_view text, std::size_t from, std::size_t least);

// The piece (valid UTF-8) composed to form C into out. Throws std::bad_alloc
// when memory runs out.
void composePiece(std::string_view piece, std::string& out);

// Where the piece is not UTF-8 (npos when it is), and whether composing it to
// form C leaves it as it is for certain: it holds only characters that no
// composition changes or joins (ASCII, U+0080 to U+00BF, the Cyrillic U+0400 to
// U+047F, the box drawing, block and geometric shapes U+2500 to U+25BF, and the
// rest of code page 866's characters). False says nothing either way.
std::size_t checkPiece(std::string_view piece, bool& itself);

// What --approximate writes for a typographic character (“ ” „ « » as ", ‘ ’ ‚
// as ', the dashes and the minus sign as -, … as ..., the no-break spaces as a
// space), or empty when it has no plain counterpart.
std::string_view plainCounterpart(char32_t character);

}  // namespace kelmet
