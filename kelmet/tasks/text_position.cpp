// The line and column of a byte of a text read from outside.
#include "kelmet/tasks/text_position.h"

namespace kelmet {

void TextPlace::feed(std::string_view bytes) {
  for (const char c : bytes) {
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++column_;  // columns count characters, not the bytes of their UTF-8
    }
  }
}

std::string TextPlace::position() const {
  return "line " + std::to_string(line_) + ", column " + std::to_string(column_) + ": ";
}

std::string textPosition(std::string_view text, std::size_t at, std::size_t firstLine) {
  TextPlace place(firstLine);
  place.feed(text.substr(0, at));
  return place.position();
}

}  // namespace kelmet
