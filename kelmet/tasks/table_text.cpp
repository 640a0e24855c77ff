// The table's text: UTF-16 converted, UTF-8 checked, the 8-bit Cyrillic code
// pages told apart by the letters their bytes would be.
#include "kelmet/tasks/table_text.h"

#include <cstdint>

#include "kelmet/platform/cp866.h"
#include "kelmet/tasks/text_position.h"

namespace kelmet {

namespace {

// How a code page reads the bytes above 0x7F: how many are letters, and how many
// of those small ones (a Russian text is mostly small letters).
struct Reading {
  std::size_t letters = 0;
  std::size_t small = 0;
};

bool isCp1251Letter(unsigned char b) { return b >= 0xC0 || b == 0xA8 || b == 0xB8; }
bool isCp1251Small(unsigned char b) { return b >= 0xE0 || b == 0xB8; }
bool isCp866Letter(unsigned char b) { return (b >= 0x80 && b <= 0xAF) || (b >= 0xE0 && b <= 0xF1); }
bool isCp866Small(unsigned char b) { return (b >= 0xA0 && b <= 0xAF) || (b >= 0xE0 && b <= 0xEF) || b == 0xF1; }

// A reading that takes nine bytes of ten above 0x7F for letters is a reading.
bool reads(const Reading& reading, std::size_t high) { return reading.letters * 10 >= high * 9; }

// The UTF-16 text (after its mark) as UTF-8; false at a unit that is no
// character or a text that stops inside one.
bool fromUtf16(std::string_view units, bool bigEndian, std::string& out, std::string& error) {
  std::size_t line = 1;
  auto unitAt = [&](std::size_t i) {
    const auto a = static_cast<unsigned char>(units[i]);
    const auto b = static_cast<unsigned char>(units[i + 1]);
    return static_cast<char32_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
  };
  if (units.size() % 2 != 0) {
    error = "the UTF-16 table ends inside a character";
    return false;
  }
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); i += 2) {
    char32_t c = unitAt(i);
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < units.size() && unitAt(i + 2) >= 0xDC00 && unitAt(i + 2) <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unitAt(i + 2) - 0xDC00);
      i += 2;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      error = "line " + std::to_string(line) + ": the UTF-16 table holds half of a character (a lone surrogate)";
      return false;
    }
    if (c == '\n') ++line;
    appendUtf8(out, c);
  }
  return true;
}

}  // namespace

std::string conversionAdvice(std::string_view bytes) {
  Reading cp1251;
  Reading cp866;
  std::size_t high = 0;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) continue;
    ++high;
    cp1251.letters += isCp1251Letter(b) ? 1 : 0;
    cp1251.small += isCp1251Small(b) ? 1 : 0;
    cp866.letters += isCp866Letter(b) ? 1 : 0;
    cp866.small += isCp866Small(b) ? 1 : 0;
  }
  const bool as1251 = high > 0 && reads(cp1251, high);
  const bool as866 = high > 0 && reads(cp866, high);
  const std::string windows = "Windows-1251 (convert it with iconv -f CP1251 -t UTF-8)";
  const std::string dos = "code page 866 (convert it with iconv -f CP866 -t UTF-8)";
  if (as1251 && as866 && cp1251.small == cp866.small) return "; it reads as " + windows + " or as " + dos;
  if (as1251 && (!as866 || cp1251.small > cp866.small)) return "; it reads as " + windows;
  if (as866) return "; it reads as " + dos;
  return "";
}

bool tableText(std::string& bytes, std::string& error) {
  const bool little = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
  const bool big = bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF';
  if (little || big) {
    std::string text;
    if (!fromUtf16(std::string_view(bytes).substr(2), big, text, error)) return false;
    bytes = std::move(text);
    return true;
  }
  const std::size_t start = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;  // the mark is no column
  for (std::size_t i = start; i < bytes.size();) {
    std::size_t length = 1;
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    if (decodeUtf8(bytes, i, length) < 0) {
      error = textPosition(std::string_view(bytes).substr(start), i - start) + "the table is not UTF-8 text" +
              conversionAdvice(std::string_view(bytes).substr(start));
      return false;
    }
    i += length;
  }
  return true;
}

}  // namespace kelmet
