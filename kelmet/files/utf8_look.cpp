// The UTF-8 look of a text: a tally of the bytes above 127 of its beginning, with
// runs of ASCII stepped over eight bytes at a time.
#include "kelmet/files/utf8_look.h"

#include <cstring>

namespace kelmet {

void Utf8Tally::start(std::uint8_t byte) {
  low_ = 0x80;
  highest_ = 0xBF;
  length_ = 1;
  if (byte >= 0xC2 && byte <= 0xDF) {
    due_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    due_ = 2;
    if (byte == 0xE0) low_ = 0xA0;      // no overlong forms
    if (byte == 0xED) highest_ = 0x9F;  // no surrogates
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    due_ = 3;
    if (byte == 0xF0) low_ = 0x90;
    if (byte == 0xF4) highest_ = 0x8F;  // nothing past U+10FFFF
  } else {
    due_ = 0;  // a continuation byte out of place, or a byte UTF-8 never uses
  }
}

void Utf8Tally::feed(std::span<const std::uint8_t> bytes) {
  const std::int64_t room = kLookedAtBytes - seen_;
  const std::size_t taken = room < static_cast<std::int64_t>(bytes.size()) ? static_cast<std::size_t>(room) : bytes.size();
  seen_ += static_cast<std::int64_t>(taken);
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* const end = p + taken;
  while (p < end) {
    const std::uint8_t byte = *p++;
    if (byte < 0x80) {
      due_ = 0;
      for (std::uint64_t word = 0; end - p >= 8; p += 8) {
        std::memcpy(&word, p, 8);
        if ((word & 0x8080808080808080u) != 0) break;
      }
      continue;
    }
    ++high_;
    if (due_ > 0 && byte >= low_ && byte <= highest_) {
      ++length_;
      low_ = 0x80;
      highest_ = 0xBF;
      if (--due_ == 0) inSequences_ += length_;
      continue;
    }
    start(byte);
  }
}

}  // namespace kelmet
