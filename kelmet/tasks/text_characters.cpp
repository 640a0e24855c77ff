// Composing text in pieces through utf8proc_map, the check of a piece, and the
// table of plain counterparts.
#include "kelmet/tasks/text_characters.h"

#include <utf8proc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "kelmet/platform/cp866.h"

namespace kelmet {

namespace {

// One typographic character and what is written for it; plain views a string literal, so it stays
// valid as long as the program runs.
struct Counterpart {
  char32_t character;
  std::string_view plain;
};

constexpr Counterpart kCounterparts[] = {
    {0x201C, "\""}, {0x201D, "\""}, {0x201E, "\""}, {0x00AB, "\""}, {0x00BB, "\""},  // “ ” „ « »
    {0x2018, "'"},  {0x2019, "'"},  {0x201A, "'"},                                    // ‘ ’ ‚
    {0x2014, "-"},  {0x2013, "-"},  {0x2011, "-"},  {0x2212, "-"},                    // — – ‑ −
    {0x2026, "..."},                                                                  // …
    {0x00A0, " "},  {0x202F, " "},                                                    // no-break spaces
};

}  // namespace

// The search starts at least one byte after from, even when least is 0, so a piece is never empty
// and text[i - 1] exists. With "a\r\nb", from 0 and least 2, the LF at 2 is passed over because a
// CR precedes it, and 3 is returned.
std::size_t safeCut(std::string_view text, std::size_t from, std::size_t least) {
  for (std::size_t i = from + (least > 0 ? least : 1); i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // D0 and D1 are lead bytes, so a cut here splits no character of valid UTF-8. Other bytes
    // above 7F are passed over: a combining breve (CC 86) must stay with the letter before it.
    if ((byte < 0x80 && (byte != '\n' || text[i - 1] != '\r')) || byte == 0xD0 || byte == 0xD1) return i;
  }
  return std::string_view::npos;
}

void composePiece(std::string_view piece, std::string& out) {
  utf8proc_uint8_t* composed = nullptr;
  const utf8proc_ssize_t length =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(piece.data()), static_cast<utf8proc_ssize_t>(piece.size()),
                   &composed, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  if (length < 0) throw std::bad_alloc();  // the text is valid UTF-8: only memory can fail
  // Takes ownership before the assignment, which may throw, so that the buffer utf8proc_map
  // allocated is freed either way.
  const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(composed, &std::free);
  out.assign(reinterpret_cast<const char*>(composed), static_cast<std::size_t>(length));
}

// The bytes the editor's forms mostly hold are checked here at once; any other
// character as UTF-8 says.
std::size_t checkPiece(std::string_view piece, bool& itself) {
  const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
  const std::size_t n = piece.size();
  auto continuation = [&](std::size_t at) { return at < n && (p[at] & 0xC0) == 0x80; };
  // Only ever cleared below; when a bad byte ends the check early, it speaks just for the bytes
  // before it.
  itself = true;
  for (std::size_t i = 0; i < n;) {
    if (n - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p + i, sizeof word);
      // Zero only when none of the eight bytes has its high bit set, which means ASCII whatever
      // the machine's byte order.
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned char lead = p[i];
    if (lead < 0x80) {
      ++i;
    } else if ((lead == 0xC2 || lead == 0xD0 || lead == 0xD1) && continuation(i + 1)) {
      i += 2;
    } else if (lead == 0xE2 && i + 1 < n && p[i + 1] >= 0x94 && p[i + 1] <= 0x96 && continuation(i + 2)) {
      i += 3;
    } else {
      std::size_t length = 1;
      const long character = decodeUtf8(piece, i, length);
      if (character < 0) return i;
      // The rest of code page 866's characters compose to themselves too.
      if (unicodeToCp866(static_cast<char32_t>(character)) < 0) itself = false;
      i += length;
    }
  }
  return std::string_view::npos;
}

std::string_view plainCounterpart(char32_t character) {
  for (const Counterpart& counterpart : kCounterparts)
    if (counterpart.character == character) return counterpart.plain;
  return {};
}

}  // namespace kelmet
