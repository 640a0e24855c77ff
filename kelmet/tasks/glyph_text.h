// Text for the exports: every code page 866 byte as the glyph the editor shows,
// ready to append as UTF-8, as the contents of a JSON string and as HTML, from
// tables made once; and the one lossy reading of bytes from outside the form (a
// file name), where what is not UTF-8 becomes U+FFFD.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelmet {

// The text of one byte: up to 15 bytes, padded with zeros, so that a writer may
// copy the whole array and move on by `length`.
struct GlyphCode {
  char bytes[15];
  std::uint8_t length;
};
struct GlyphTable {
  std::array<GlyphCode, 256> codes;
  // Whether printable ASCII (0x20 to 0x7E) stands for itself, so that a writer
  // may copy runs of it whole.
  bool asciiAsItself = false;
  std::size_t longest = 0;  // the longest text of a byte
  const GlyphCode& operator[](std::uint8_t byte) const { return codes[byte]; }
};

// UTF-8 of each byte's glyph (code 0 a space).
const GlyphTable& utf8Glyphs();
// The glyphs of a value in a table: as utf8Glyphs, but code 0 as the symbol for
// null (U+2400), so that it comes back as code 0 and is not taken for a space.
const GlyphTable& tableGlyphs();
inline constexpr char32_t kNullSymbol = 0x2400;
// The glyph inside a JSON string: '"' and '\' escaped, code 0 as \u0000.
const GlyphTable& jsonGlyphs();
// The glyph in HTML: printable ASCII as itself but & < > " ' as references, every
// other character as a hexadecimal character reference.
const GlyphTable& htmlGlyphs();

// Appends the text of every byte from the table.
void appendGlyphs(std::string& out, std::string_view bytes, const GlyphTable& table);

// The characters of any bytes: a byte that is not part of valid UTF-8 becomes
// U+FFFD.
std::u32string lossyCharacters(std::string_view bytes);
// The same as UTF-8 text: always valid.
std::string validUtf8(std::string_view bytes);

// A character as HTML, as htmlGlyphs writes glyphs.
void appendHtmlCharacter(std::string& out, char32_t c);

}  // namespace kelmet
