// The characters of text from other systems, for the form made from text:
// composed to Unicode's normalisation form C with Debian's libutf8proc (so that
// "и" followed by a combining breve, as macOS and some word processors write it,
// is the one character "й" that code page 866 has), a piece of the text at a
// time; and the plain counterparts of the typographic characters that
// --approximate writes instead of them.
#pragma once

#include <functional>
#include <string_view>

namespace kelmet {

// Calls `piece` with the composed text in order, a piece at a time (each piece
// cut before a character that no composition reaches back across, so that the
// pieces compose as the whole would); stops when `piece` returns false. The text
// must be valid UTF-8. Throws std::bad_alloc when memory runs out.
void forEachComposedPiece(std::string_view text, const std::function<bool(std::string_view)>& piece);

// What --approximate writes for a typographic character (“ ” „ « » as ", ‘ ’ ‚
// as ', the dashes and the minus sign as -, … as ..., the no-break spaces as a
// space), or empty when it has no plain counterpart.
std::string_view plainCounterpart(char32_t character);

}  // namespace kelmet
