// The line and column of a byte of a text read from outside.
#include "kelmet/tasks/text_position.h"

#include <algorithm>

namespace kelmet {

void TextPlace::feed(std::string_view bytes) {
  // The lines, and the characters after the last line end (columns count
  // characters, not the bytes of their UTF-8): plain counts, which the compiler
  // does many bytes at a time.
  const std::size_t lastEnd = bytes.rfind('\n');
  if (lastEnd != std::string_view::npos) {
    line_ += static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    column_ = 1;
    bytes.remove_prefix(lastEnd + 1);
  }
  std::size_t characters = 0;
  for (const char c : bytes) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  column_ += characters;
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
