// Code page 866 and Unicode: the glyph the PC screen font shows for every byte,
// the way back from a Unicode character to its byte, and UTF-8 text to code page
// 866 text (for the file name shown in the info line).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelmet {

// The Unicode character the PC screen shows for a code page 866 byte: the IBM
// graphics of 0x01-0x1F and 0x7F (☺ ☻ ♥ … ⌂), ASCII, and the Cyrillic, box-drawing
// and sign characters of 0x80-0xFF. Byte 0 is an empty cell and gives a space.
char32_t cp866Glyph(std::uint8_t byte);

// The code page 866 byte whose glyph is the character (ASCII and control codes
// stand for themselves), or -1 when the code page has no such character.
int unicodeToCp866(char32_t character);

// Appends the UTF-8 form of a character.
void appendUtf8(std::string& out, char32_t character);

// Converts UTF-8 text to code page 866: a character the code page lacks becomes
// one "?", and so does every byte that is not part of valid UTF-8.
std::string utf8ToCp866(std::string_view text);

// One step of UTF-8 decoding at text[position]: returns the character and sets
// length to the bytes it used, or returns -1 with length 1 for an invalid byte and
// -2 when the text ends inside an otherwise valid sequence (length: bytes seen).
long decodeUtf8(std::string_view text, std::size_t position, std::size_t& length);

}  // namespace kelmet
