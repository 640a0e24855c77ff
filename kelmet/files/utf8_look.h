// Whether a loaded text looks like UTF-8 rather than code page 866: a file made
// by a program of today, which the editor shows as "╨д╨░..." and which
// `kelmet --from-text` turns into a form. The form loads as it is either way;
// loading feeds the text file's bytes through the tally as it reads them.
#pragma once

#include <cstdint>
#include <span>

namespace kelmet {

// Counts the bytes above 127 of a text and those of them that form valid UTF-8
// sequences of two or more bytes (shortest form, no surrogates, at most
// U+10FFFF). The bytes may come in pieces: a sequence goes on across them, and
// any byte below 128 (CR LF between lines included) ends an open one. Only the
// text's first kLookedAtBytes count: a text is written in one encoding
// throughout, and a byte-wise look at a form of a hundred megabytes would take
// as long again as loading it.
class Utf8Tally {
 public:
  static constexpr std::int64_t kLookedAtBytes = 1 << 20;

  void feed(std::span<const std::uint8_t> bytes);
  // Adds the counts of a tally of the text's next part, which begins where a
  // line begins (no sequence goes on across it).
  void add(const Utf8Tally& next) {
    seen_ += next.seen_;
    high_ += next.high_;
    inSequences_ += next.inSequences_;
  }
  // Most of the bytes above 127 belong to such sequences.
  bool mostlyUtf8() const { return high_ > 0 && 2 * inSequences_ > high_; }
  std::int64_t high() const { return high_; }
  std::int64_t inSequences() const { return inSequences_; }

 private:
  void start(std::uint8_t byte);

  std::int64_t seen_ = 0;
  std::int64_t high_ = 0;
  std::int64_t inSequences_ = 0;
  int due_ = 0;     // continuation bytes the open sequence still needs
  int length_ = 0;  // bytes of the open sequence so far
  std::uint8_t low_ = 0x80;
  std::uint8_t highest_ = 0xBF;  // the range the next continuation byte must lie in
};

}  // namespace kelmet
