// The code page 866 glyph table, its reverse, and UTF-8 conversion.
#include "kelmet/platform/cp866.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kelmet {

namespace {

// Glyphs of 0x01-0x1F as the PC screen font draws the control codes.
constexpr std::array<char32_t, 32> kControlGlyphs = {
    U' ',     U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};

// Glyphs of 0xB0-0xDF (shades and box drawing) and 0xF0-0xFF (signs).
constexpr std::array<char32_t, 48> kBoxGlyphs = {
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580'};
constexpr std::array<char32_t, 16> kSignGlyphs = {
    U'\u0401', U'\u0451', U'\u0404', U'\u0454', U'\u0407', U'\u0457', U'\u040E', U'\u045E',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u2116', U'\u00A4', U'\u25A0', U'\u00A0'};

// The characters of 0x01-0x1F, 0x7F and 0xB0-0xFF sorted by code point, for the
// reverse look-up; the Cyrillic letters 0x80-0xAF and 0xE0-0xEF are computed.
struct ReverseTable {
  // 31 control glyphs and the one of 0x7F make the 32, then come 48 box and 16 sign glyphs. The
  // constructor must fill all 96 places: a leftover {0, 0} would sort to the front as a false
  // entry.
  std::array<std::pair<char32_t, std::uint8_t>, 32 + 48 + 16> entries{};
  ReverseTable() {
    std::size_t n = 0;
    for (int b = 1; b < 32; ++b) entries[n++] = {kControlGlyphs[b], static_cast<std::uint8_t>(b)};
    entries[n++] = {U'\u2302', 0x7F};
    for (int i = 0; i < 48; ++i) entries[n++] = {kBoxGlyphs[i], static_cast<std::uint8_t>(0xB0 + i)};
    for (int i = 0; i < 16; ++i) entries[n++] = {kSignGlyphs[i], static_cast<std::uint8_t>(0xF0 + i)};
    // Pairs compare by code point first, which is the order the binary search in unicodeToCp866
    // depends on.
    std::sort(entries.begin(), entries.end());
  }
};

// Built on the first call and shared from then on; the initialisation of a local static is
// thread-safe.
const ReverseTable& reverseTable() {
  static const ReverseTable table;
  return table;
}

}  // namespace

char32_t cp866Glyph(std::uint8_t byte) {
  if (byte < 0x20) return kControlGlyphs[byte];
  if (byte < 0x7F) return byte;
  if (byte == 0x7F) return U'\u2302';
  // Unicode keeps these letters in one run, but the code page splits it around the box characters:
  // 0xAF gives U+043F, and U+0440 follows only at 0xE0.
  if (byte < 0xB0) return U'\u0410' + (byte - 0x80);  // А-Я, а-п
  if (byte < 0xE0) return kBoxGlyphs[byte - 0xB0];
  if (byte < 0xF0) return U'\u0440' + (byte - 0xE0);  // р-я
  return kSignGlyphs[byte - 0xF0];
}

// ASCII and the two letter runs are computed; only the rest needs the table. 0x7F is reached both
// from U+007F, here, and from U+2302, through the table.
int unicodeToCp866(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  if (c >= 0x0410 && c <= 0x043F) return static_cast<int>(0x80 + (c - 0x0410));
  if (c >= 0x0440 && c <= 0x044F) return static_cast<int>(0xE0 + (c - 0x0440));
  const auto& entries = reverseTable().entries;
  // Byte 0 makes this the smallest pair with the code point, so the search stops at its entry if
  // there is one. U+2500 finds 0xC4.
  auto it = std::lower_bound(entries.begin(), entries.end(), std::pair<char32_t, std::uint8_t>{c, 0});
  if (it != entries.end() && it->first == c) return it->second;
  return -1;
}

// Picks the shortest form by range: U+0416 becomes D0 96. The value is not checked, so surrogates
// and values above U+10FFFF are the caller's to keep out.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// position must lie inside text. length starts at 1 so that every -1 return moves the caller on by
// a single byte.
long decodeUtf8(std::string_view text, std::size_t position, std::size_t& length) {
  length = 1;
  const auto lead = static_cast<unsigned char>(text[position]);
  if (lead < 0x80) return lead;
  int extra;
  char32_t c;
  char32_t minimum;
  // C0 and C1 could only start overlong forms, and 80-BF are continuation bytes, so none of them
  // is a lead.
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, c = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, c = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, c = lead & 0x07, minimum = 0x10000;
  } else {
    return -1;
  }
  for (int i = 1; i <= extra; ++i) {
    // i counts the lead too: E2 82 at the end of the text stops at i = 2 with length 2.
    if (position + i >= text.size()) {
      length = static_cast<std::size_t>(i);
      return -2;
    }
    const auto next = static_cast<unsigned char>(text[position + i]);
    // Only the lead is given up; the byte that did not fit is decoded afresh. D0 41 gives -1, then
    // "A".
    if ((next & 0xC0) != 0x80) return -1;
    c = (c << 6) | (next & 0x3F);
  }
  // Checked once the sequence is whole: E0 80 80 yields 0, below the minimum of 0x800, and F4 90
  // 80 80 yields 0x110000, past the last character.
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
  length = static_cast<std::size_t>(extra + 1);
  return static_cast<long>(c);
}

std::string utf8ToCp866(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t length;
    const long c = decodeUtf8(text, i, length);
    if (c == -2) {  // cut off at the end: each byte seen is invalid
      out.append(length, '?');
      i += length;
      continue;
    }
    // Negative results must not reach the cast, which would turn them into huge code points.
    const int byte = c < 0 ? -1 : unicodeToCp866(static_cast<char32_t>(c));
    out += byte < 0 ? '?' : static_cast<char>(byte);
    i += length;
  }
  return out;
}

}  // namespace kelmet
