// The code page 866 glyph table against the published mappings, its reverse, and
// the conversion of UTF-8 file names.
#include "kelmet/platform/cp866.h"

#include <gtest/gtest.h>

#include <string>

namespace kelmet {
namespace {

std::u32string decodeAll(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t length;
    const long c = decodeUtf8(utf8, i, length);
    out += static_cast<char32_t>(c);
    i += length;
  }
  return out;
}

TEST(Cp866, GlyphsOfEveryByteMatchTheIbmGraphicsAndCp866Mappings) {
  const std::u32string controls = decodeAll("☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼");
  const std::u32string high = decodeAll(
      "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмноп░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
      "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀рстуфхцчшщъыьэюяЁёЄєЇїЎў°∙·√№¤■\u00A0");
  ASSERT_EQ(controls.size(), 31u);
  ASSERT_EQ(high.size(), 128u);
  EXPECT_EQ(cp866Glyph(0), U' ');
  for (int b = 1; b < 32; ++b) EXPECT_EQ(cp866Glyph(static_cast<std::uint8_t>(b)), controls[b - 1]) << b;
  for (int b = 32; b < 127; ++b) EXPECT_EQ(cp866Glyph(static_cast<std::uint8_t>(b)), static_cast<char32_t>(b));
  EXPECT_EQ(cp866Glyph(0x7F), U'\u2302');
  for (int b = 0x80; b < 0x100; ++b)
    EXPECT_EQ(cp866Glyph(static_cast<std::uint8_t>(b)), high[b - 0x80]) << std::hex << b;
}

TEST(Cp866, EveryGlyphLeadsBackToItsByte) {
  for (int b = 1; b < 0x100; ++b)
    EXPECT_EQ(unicodeToCp866(cp866Glyph(static_cast<std::uint8_t>(b))), b) << b;
  EXPECT_EQ(unicodeToCp866(U'\u20AC'), -1);  // euro sign
  EXPECT_EQ(unicodeToCp866(U'\u00E9'), -1);  // e acute
}

TEST(Cp866, Utf8FileNamesBecomeCodePage866WithQuestionMarks) {
  struct Case {
    std::string utf8;
    std::string cp866;
  } cases[] = {
      {"form.txt", "form.txt"},
      {"Анкета-ёж.txt", "\x80\xAD\xAA\xA5\xE2\xA0-\xF1\xA6.txt"},
      {"caf\xC3\xA9.txt", "caf?.txt"},          // é is not in code page 866
      {"a\xF0\x9F\x98\x80" "b", "a?b"},        // an emoji: one character, one "?"
      {"x\xFFy\xC3", "x?y?"},                  // invalid bytes, a cut-off sequence
      {"\xE0\x80\x80", "???"},                 // an overlong form is invalid byte by byte
  };
  for (const Case& c : cases) EXPECT_EQ(utf8ToCp866(c.utf8), c.cp866) << c.utf8;
}

}  // namespace
}  // namespace kelmet
