// The text file's line rule, for every reader of it that builds lines: only the
// pair CR LF ends a line; every other byte, a CR elsewhere included, is a cell
// of its line. The bytes come block by block; a CR at the end of a block waits
// for the next byte to tell what it is, and a CR at the very end of the text is
// a cell of the last line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kelmet {

// What the lines being built say to a line break.
enum class AfterBreak { goOn, stop, fail };

// Lines is what the lines are built in:
//   bool characters(const std::uint8_t* p, std::size_t n)  cells for the line being built
//   AfterBreak lineBreak(std::int64_t end)  a CR LF ends the line, `end` is the
//     offset in the text after its LF; stop: the reading ends after it
// (both false or fail: no memory for the lines).
template <class Lines>
class LineSplitter {
 public:
  struct Fed {
    std::size_t used = 0;  // bytes taken; fewer than given after a stop
    bool stopped = false;
    bool failed = false;
  };

  // Takes the n bytes at p, which stand at `offset` in the text.
  Fed feed(const std::uint8_t* p, std::size_t n, std::int64_t offset, Lines& lines) {
    constexpr std::uint8_t kCR = 0x0D;
    constexpr std::uint8_t kLF = 0x0A;
    Fed fed;
    const std::uint8_t* const start = p;
    const std::uint8_t* const end = p + n;
    auto fail = [&] {
      fed.used = static_cast<std::size_t>(p - start);
      fed.failed = true;
      return fed;
    };
    while (p < end) {
      if (crPending_) {
        crPending_ = false;
        if (*p == kLF) {
          ++p;
          const AfterBreak after = lines.lineBreak(offset + (p - start));
          if (after == AfterBreak::fail) return fail();
          if (after == AfterBreak::stop) {
            fed.used = static_cast<std::size_t>(p - start);
            fed.stopped = true;
            return fed;
          }
          continue;
        }
        if (!lines.characters(&kCR, 1)) return fail();
        if (*p == kCR) {
          ++p;
          crPending_ = true;
          continue;
        }
      }
      const void* cr = std::memchr(p, kCR, static_cast<std::size_t>(end - p));
      const std::uint8_t* stop = cr != nullptr ? static_cast<const std::uint8_t*>(cr) : end;
      if (stop > p && !lines.characters(p, static_cast<std::size_t>(stop - p))) return fail();
      p = stop;
      if (p < end) {
        crPending_ = true;  // stored once the next byte tells what it is
        ++p;
      }
    }
    fed.used = n;
    return fed;
  }

  // The end of the text: a CR still waiting is a cell. False: no memory.
  bool finish(Lines& lines) {
    constexpr std::uint8_t kCR = 0x0D;
    if (!crPending_) return true;
    crPending_ = false;
    return lines.characters(&kCR, 1);
  }

 private:
  bool crPending_ = false;
};

}  // namespace kelmet
