// Text built in a fixed buffer, for the emergency dump, which may not allocate:
// a bounded string that notes when something did not fit; and the quoting of a
// name for a shell, which the dump's line and the notice of a waiting dump share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelmet {

template <std::size_t Room>
struct FixedText {
  char text[Room];
  std::size_t length = 0;
  bool overflow = false;
  FixedText() { text[0] = '\0'; }
  // Any byte, a zero byte too (the text then holds it; `text` still ends in one).
  FixedText& addByte(char c) {
    if (length + 1 >= Room) {
      overflow = true;
      return *this;
    }
    text[length++] = c;
    text[length] = '\0';
    return *this;
  }
  FixedText& add(std::string_view s) {
    for (char c : s) addByte(c);
    return *this;
  }
  FixedText& add(const char* s) { return add(std::string_view(s)); }
  FixedText& addNumber(std::uint64_t n) {
    char digits[24];
    int k = 0;
    do {
      digits[k++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    while (k > 0) addByte(digits[--k]);
    return *this;
  }
  std::string_view view() const { return std::string_view(text, length); }
};

// Appends name as the shell takes it back: in single quotes when it holds
// anything but letters, digits and / . _ - + , : @ % =, a quote inside as '\''.
// Out is anything with add(std::string_view).
template <class Out>
void addQuoted(Out& out, std::string_view name) {
  auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("/._-+,:@%=").find(c) != std::string_view::npos;
  };
  bool quote = name.empty();
  for (char c : name) quote = quote || !plain(c);
  if (!quote) {
    out.add(name);
    return;
  }
  out.add("'");
  for (char c : name) {
    if (c == '\'')
      out.add("'\\''");
    else
      out.add(std::string_view(&c, 1));
  }
  out.add("'");
}

}  // namespace kelmet
