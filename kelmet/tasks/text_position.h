// Where a byte of a text read from outside lies, as the readers' error messages
// give it: "line L, column C: ", columns counting characters of UTF-8; and the
// byte order mark such a text may start with.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelmet {

// The UTF-8 byte order mark that some editors and spreadsheets write at the
// start of a text: no character of it.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Whether the text starts with the byte order mark.
inline bool startsWithMark(std::string_view text) {
  return text.substr(0, kByteOrderMark.size()) == kByteOrderMark;
}

// The position of byte `at` of `text` (lines and columns from 1; the text's
// first line numbered firstLine), followed by ": ".
std::string textPosition(std::string_view text, std::size_t at, std::size_t firstLine = 1);

// The same for a text that comes in pieces: the place after all bytes fed.
class TextPlace {
 public:
  explicit TextPlace(std::size_t firstLine = 1) : line_(firstLine) {}
  void feed(std::string_view bytes);
  // "line L, column C: " of the next byte.
  std::string position() const;

 private:
  std::size_t line_;
  std::size_t column_ = 1;
};

}  // namespace kelmet
