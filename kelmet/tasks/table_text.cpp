// The table's text: UTF-16 converted, UTF-8 checked, the 8-bit Cyrillic code
// pages told apart by the letters their bytes would be.
#include "kelmet/tasks/table_text.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "kelmet/platform/cp866.h"
#include "kelmet/tasks/text_position.h"

namespace kelmet {

namespace {

constexpr std::size_t kBlockBytes = 1 << 16;
constexpr std::string_view kNotUtf8 = "the table is not UTF-8 text";

bool isCp1251Letter(unsigned char b) { return b >= 0xC0 || b == 0xA8 || b == 0xB8; }
bool isCp1251Small(unsigned char b) { return b >= 0xE0 || b == 0xB8; }
bool isCp866Letter(unsigned char b) { return (b >= 0x80 && b <= 0xAF) || (b >= 0xE0 && b <= 0xF1); }
bool isCp866Small(unsigned char b) { return (b >= 0xA0 && b <= 0xAF) || (b >= 0xE0 && b <= 0xEF) || b == 0xF1; }

// A reading that takes nine bytes of ten above 0x7F for letters is a reading.
bool reads(std::size_t letters, std::size_t high) { return letters * 10 >= high * 9; }

}  // namespace

void CodePageGuess::feed(std::string_view bytes) {
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80) ++counts_[b - 0x80];
  }
}

std::string CodePageGuess::advice() const {
  std::size_t high = 0;
  std::size_t letters1251 = 0;
  std::size_t small1251 = 0;
  std::size_t letters866 = 0;
  std::size_t small866 = 0;
  for (unsigned b = 0x80; b < 0x100; ++b) {
    const std::size_t n = counts_[b - 0x80];
    high += n;
    letters1251 += isCp1251Letter(static_cast<unsigned char>(b)) ? n : 0;
    small1251 += isCp1251Small(static_cast<unsigned char>(b)) ? n : 0;
    letters866 += isCp866Letter(static_cast<unsigned char>(b)) ? n : 0;
    small866 += isCp866Small(static_cast<unsigned char>(b)) ? n : 0;
  }
  const bool as1251 = high > 0 && reads(letters1251, high);
  const bool as866 = high > 0 && reads(letters866, high);
  const std::string windows = "Windows-1251 (convert it with iconv -f CP1251 -t UTF-8)";
  const std::string dos = "code page 866 (convert it with iconv -f CP866 -t UTF-8)";
  if (as1251 && as866 && small1251 == small866) return "; it reads as " + windows + " or as " + dos;
  if (as1251 && (!as866 || small1251 > small866)) return "; it reads as " + windows;
  if (as866) return "; it reads as " + dos;
  return "";
}


bool TableStream::read(std::string& block) {
  const std::size_t had = block.size();
  block.resize(had + kBlockBytes);
  for (;;) {
    const ssize_t n = ::read(fd_, block.data() + had, kBlockBytes);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      refusal_ = std::string("standard input: ") + std::strerror(errno);
      tableFault_ = false;
      return false;
    }
    block.resize(had + static_cast<std::size_t>(n));
    total_ += static_cast<std::size_t>(n);
    if (total_ > largest_) {
      refusal_ = tableTooLarge(largest_);
      tableFault_ = false;
      return false;
    }
    return n > 0;
  }
}

std::string tableTooLarge(std::size_t largest) {
  return "standard input: the table is larger than " + std::to_string(largest >> 20) + " MiB";
}

void TableStream::faulted(std::string why) {
  if (fault_.empty()) fault_ = std::move(why);
}

bool TableStream::more(std::string& text) {
  if (ended_) return false;
  const std::size_t before = text.size();
  for (;;) {
    // The bytes the last block left (the start of a character it cut, or the
    // start of the table while too short for a byte order mark) come first.
    block_.assign(carried_);
    carried_.clear();
    const bool got = read(block_);
    if (!got && !refusal_.empty()) {
      ended_ = true;
      return false;
    }
    bool start = false;
    if (!started_) {
      // The mark of UTF-16 takes the first two bytes, that of UTF-8 three.
      if (got && block_.size() < kByteOrderMark.size()) {
        carried_.assign(block_);
        continue;
      }
      started_ = start = true;
      utf16_ = block_.size() >= 2 &&
               ((block_[0] == '\xFF' && block_[1] == '\xFE') || (block_[0] == '\xFE' && block_[1] == '\xFF'));
      bigEndian_ = utf16_ && block_[0] == '\xFE';
      if (utf16_) block_.erase(0, 2);
    }
    const std::size_t had = text.size();
    std::string_view bytes = block_;
    if (utf16_) {
      takeUtf16(bytes, text);
    } else {
      // The UTF-8 byte order mark stays, for the reader to skip; it is no
      // column, and no letter.
      if (start && startsWithMark(bytes)) {
        text.append(kByteOrderMark);
        bytes.remove_prefix(kByteOrderMark.size());
      }
      takeUtf8(bytes, text);
    }
    if (!got) break;
    // After a fault the table is only read on, for its size and its letters.
    if (!fault_.empty()) text.resize(had);
    else if (text.size() > had) return true;
  }
  ended_ = true;
  // The end: a character cut there is a fault too.
  if (utf16_ && carried_.size() % 2 != 0) {
    fault_ = "the UTF-16 table ends inside a character";  // the table's size is looked at first
  } else if (utf16_ && high_ != 0) {
    faulted("line " + std::to_string(line_) + ": the UTF-16 table holds half of a character (a lone surrogate)");
  } else if (!utf16_ && !carried_.empty() && fault_.empty()) {
    guess_.feed(carried_);
    faulted(place_.position() + std::string(kNotUtf8));
  }
  if (fault_.empty()) return text.size() > before;
  // The advice looks at the whole table.
  if (!utf16_ && fault_.size() >= kNotUtf8.size() && fault_.compare(fault_.size() - kNotUtf8.size(), kNotUtf8.size(), kNotUtf8) == 0)
    fault_ += guess_.advice();
  refusal_ = "table: " + fault_;
  tableFault_ = true;
  return false;
}

void TableStream::takeUtf8(std::string_view bytes, std::string& text) {
  if (!fault_.empty()) {
    guess_.feed(bytes);
    return;
  }
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes.size() - i >= 8) {  // eight ASCII bytes at a time
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, sizeof word);
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 1;
    const long c = decodeUtf8(bytes, i, length);
    if (c == -2) {  // cut by the block's end: the rest comes with the next one
      carried_.assign(bytes.substr(i));
      break;
    }
    if (c < 0) {
      place_.feed(bytes.substr(0, i));
      guess_.feed(bytes);
      text.append(bytes.substr(0, i));
      faulted(place_.position() + std::string(kNotUtf8));
      return;
    }
    i += length;
  }
  const std::string_view good = bytes.substr(0, i);
  place_.feed(good);
  guess_.feed(good);
  text.append(good);
}

void TableStream::takeUtf16(std::string_view bytes, std::string& text) {
  const std::size_t whole = bytes.size() & ~std::size_t{1};
  if (whole < bytes.size()) carried_.assign(bytes.substr(whole));
  if (!fault_.empty()) return;
  text.reserve(text.size() + whole);
  for (std::size_t i = 0; i < whole; i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    const auto unit = static_cast<char32_t>(bigEndian_ ? (a << 8) | b : (b << 8) | a);
    char32_t c = unit;
    if (high_ != 0) {
      if (unit < 0xDC00 || unit > 0xDFFF) {
        faulted("line " + std::to_string(line_) + ": the UTF-16 table holds half of a character (a lone surrogate)");
        return;
      }
      c = 0x10000 + ((high_ - 0xD800) << 10) + (unit - 0xDC00);
      high_ = 0;
    } else if (unit >= 0xD800 && unit <= 0xDBFF) {
      high_ = unit;
      continue;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      faulted("line " + std::to_string(line_) + ": the UTF-16 table holds half of a character (a lone surrogate)");
      return;
    }
    if (c == '\n') ++line_;
    appendUtf8(text, c);
  }
}

}  // namespace kelmet
