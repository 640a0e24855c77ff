// Composing text in pieces through utf8proc_map, and the table of plain
// counterparts.
#include "kelmet/tasks/text_characters.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>
#include <new>

namespace kelmet {

namespace {

constexpr std::size_t kPieceBytes = 1 << 16;

// Where a piece starting at `from` may end: before an ASCII character other
// than LF (which stays with its CR), or else before a Cyrillic letter (lead byte
// D0 or D1): each starts anew, as neither is ever the second part of a
// composition. The end of the text when there is no such place near.
std::size_t pieceEnd(std::string_view text, std::size_t from) {
  if (text.size() - from <= kPieceBytes) return text.size();
  for (std::size_t i = from + kPieceBytes; i < text.size() && i < from + 2 * kPieceBytes; ++i)
    if (static_cast<unsigned char>(text[i]) < 0x80 && text[i] != '\n') return i;
  for (std::size_t i = from + kPieceBytes; i < text.size() && i < from + 4 * kPieceBytes; ++i)
    if (text[i] == '\xD0' || text[i] == '\xD1') return i;
  return text.size();
}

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

void forEachComposedPiece(std::string_view text, const std::function<bool(std::string_view)>& piece) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = pieceEnd(text, at);
    utf8proc_uint8_t* composed = nullptr;
    const utf8proc_ssize_t length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at), static_cast<utf8proc_ssize_t>(end - at),
                     &composed, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    if (length < 0) throw std::bad_alloc();  // the text is valid UTF-8: only memory can fail
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(composed, &std::free);
    if (!piece(std::string_view(reinterpret_cast<const char*>(composed), static_cast<std::size_t>(length)))) return;
    at = end;
  }
}

std::string_view plainCounterpart(char32_t character) {
  for (const Counterpart& counterpart : kCounterparts)
    if (counterpart.character == character) return counterpart.plain;
  return {};
}

}  // namespace kelmet
