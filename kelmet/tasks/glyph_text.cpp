// The glyph tables of the exports and the lossy UTF-8 reading.
#include "kelmet/tasks/glyph_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kelmet/platform/cp866.h"

namespace kelmet {

namespace {

// Turns bytes into text for the exports. makeTable asks a small function for the text of every
// byte value and stores the answers padded; the four table functions differ in the function they
// pass, and each builds its table on the first call and returns the same one afterwards.
// appendGlyphs then only copies from such a table. Text from outside takes another path:
// lossyCharacters decodes it and validUtf8 encodes the result again.
constexpr char32_t kReplacement = 0xFFFD;

// The text must fit the 15 bytes of GlyphCode; a reference such as &#x2592; takes 8. Starting from
// zeros gives the padding.
GlyphCode codeOf(const std::string& text) {
  GlyphCode code{};
  std::memcpy(code.bytes, text.data(), text.size());
  code.length = static_cast<std::uint8_t>(text.size());
  return code;
}

template <typename Make>
GlyphTable makeTable(Make make) {
  GlyphTable table{};
  table.asciiAsItself = true;
  for (int byte = 0; byte < 256; ++byte) {
    GlyphCode& code = table.codes[static_cast<std::size_t>(byte)];
    code = codeOf(make(static_cast<std::uint8_t>(byte)));
    // One printable byte with another text clears the flag for the whole table: in JSON the quote
    // becomes two bytes, so runs may not be copied whole.
    if (byte >= 0x20 && byte < 0x7F && (code.length != 1 || code.bytes[0] != static_cast<char>(byte)))
      table.asciiAsItself = false;
    table.longest = std::max(table.longest, static_cast<std::size_t>(code.length));
  }
  return table;
}

std::string utf8Of(std::uint8_t byte) {
  std::string text;
  appendUtf8(text, cp866Glyph(byte));
  return text;
}

}  // namespace

void appendHtmlCharacter(std::string& out, char32_t c) {
  switch (c) {
    case '&': out += "&amp;"; return;
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    case '"': out += "&quot;"; return;
    case '\'': out += "&#39;"; return;
    default: break;
  }
  if (c >= 0x20 && c < 0x7F) {
    out += static_cast<char>(c);
    return;
  }
  char reference[16];
  std::snprintf(reference, sizeof reference, "&#x%X;", static_cast<unsigned>(c));
  out += reference;
}

const GlyphTable& utf8Glyphs() {
  static const GlyphTable table = makeTable(utf8Of);
  return table;
}

const GlyphTable& tableGlyphs() {
  static const GlyphTable table = makeTable([](std::uint8_t byte) {
    std::string text;
    appendUtf8(text, byte == 0 ? kNullSymbol : cp866Glyph(byte));
    return text;
  });
  return table;
}

const GlyphTable& jsonGlyphs() {
  static const GlyphTable table = makeTable([](std::uint8_t byte) -> std::string {
    // Tested before utf8Of, which would give code 0 as a space.
    if (byte == 0) return "\\u0000";
    std::string glyph = utf8Of(byte);
    if (glyph == "\"" || glyph == "\\") return "\\" + glyph;
    return glyph;
  });
  return table;
}

const GlyphTable& htmlGlyphs() {
  static const GlyphTable table = makeTable([](std::uint8_t byte) {
    std::string text;
    appendHtmlCharacter(text, cp866Glyph(byte));
    return text;
  });
  return table;
}

void appendGlyphs(std::string& out, std::string_view bytes, const GlyphTable& table) {
  // Through a buffer on the stack, with room for the longest text of every byte
  // of a slice and one whole code after it, so that each code is copied whole
  // (growing the string for that would first fill it with zeros).
  constexpr std::size_t kSlice = 64;
  char buffer[kSlice * sizeof(GlyphCode::bytes) + sizeof(GlyphCode::bytes)];
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), kSlice);
    char* p = buffer;
    for (const char byte : bytes.substr(0, n)) {
      const GlyphCode& code = table[static_cast<std::uint8_t>(byte)];
      std::memcpy(p, code.bytes, sizeof code.bytes);
      // Moves by the length alone, so the next code overwrites the padding and the append stops
      // before the last one's.
      p += code.length;
    }
    out.append(buffer, p);
    bytes.remove_prefix(n);
  }
}

std::u32string lossyCharacters(std::string_view bytes) {
  std::u32string text;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t length = 1;
    const long c = decodeUtf8(bytes, i, length);
    text += c < 0 ? kReplacement : static_cast<char32_t>(c);
    i += length;
  }
  return text;
}

std::string validUtf8(std::string_view bytes) {
  std::string out;
  // A lone byte 0xFF comes back as EF BF BD, so the result can be longer than the input.
  for (const char32_t c : lossyCharacters(bytes)) appendUtf8(out, c);
  return out;
}

}  // namespace kelmet
