// Plain text read back as a form: UTF-8 lines, composed to Unicode's form C,
// each character turned into the code page 866 byte whose glyph it is (the
// inverse of the text export), every cell a label except runs of two or more
// "_", which become fields of their width filled with spaces; every line's end
// closed, so that each field keeps the width drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelmet {

struct EditorState;

// The end-of-line attribute of every line made from text: the header kind.
inline constexpr std::uint8_t kClosedLineEnd = 2;
// How many of the characters a form cannot hold are said.
inline constexpr std::size_t kTextFaultsListed = 20;

// What reading a text found.
struct TextReading {
  bool approximate = false;  // write the plain counterpart of a typographic character
  // The faults, each "line L, column C: why" (columns count the characters of
  // the composed line), the first kTextFaultsListed of them; all counted.
  std::vector<std::string> faults;
  std::size_t faultCount = 0;
  // What was written for a typographic character instead: each character once,
  // where it came first and how often.
  struct Approximation {
    char32_t character;
    std::string_view plain;
    std::size_t line;
    std::size_t column;
    std::size_t times;
  };
  std::vector<Approximation> approximations;
};

// Reads UTF-8 text (LF or CR LF line ends; the last line's end is optional; a
// byte order mark at the start is skipped) into the store of a state that has
// none yet (createStore is run here), line by line, counting lineCount and
// charCount as loading does. False when a character cannot be a form's (every
// one is counted in reading.faults), when the text is not UTF-8 (one fault, its
// first place, with the command that converts the text where it reads as an
// 8-bit Cyrillic code page), or when the form would pass the counters (one fault
// "too large ...", the reading stopping there). Throws std::bad_alloc when
// memory runs out.
bool readTextForm(EditorState& state, std::string_view text, TextReading& reading);

// A character as a message shows it: its code point, and the character itself
// in quotes where a terminal shows it harmlessly ("U+20AC "€"").
std::string characterName(long character);

}  // namespace kelmet
