// Writing the gathered block, and the glyph copy into it.
#include "kelmet/tasks/output_buffer.h"

#include <cerrno>
#include <cstdint>

#include "kelmet/platform/write_all.h"

namespace kelmet {

namespace {

// Bytes converted between two checks for room: 16 bytes of text each at most.
constexpr std::size_t kSliceBytes = 4096;

// Whether all eight bytes of a word are printable ASCII (0x20 to 0x7E): none has
// its high bit, none is below 0x20, none is 0x7F.
bool printableWord(const char* bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  std::uint64_t x;
  std::memcpy(&x, bytes, sizeof x);
  const std::uint64_t below = (x - 0x20 * kOnes) & ~x;  // high bit where a byte is below 0x20 (or high)
  const std::uint64_t del = x ^ (0x7F * kOnes);
  const std::uint64_t isDel = (del - kOnes) & ~del;  // high bit where a byte is 0x7F
  return ((x | below | isDel) & kHighs) == 0;
}

}  // namespace

void OutputBuffer::write(std::string_view bytes) {
  if (error_ == 0 && !bytes.empty() && !writeAll(fd_, bytes)) error_ = errno != 0 ? errno : EIO;
}

bool OutputBuffer::flush() {
  write(std::string_view(block_.get(), used_));
  used_ = 0;
  return error_ == 0;
}


void OutputBuffer::addGlyphs(std::string_view bytes, const GlyphTable& table) {
  static_assert(sizeof(GlyphCode) == 16);
  while (!bytes.empty()) {
    const std::size_t n = bytes.size() < kSliceBytes ? bytes.size() : kSliceBytes;
    char* p = room(n * sizeof(GlyphCode));
    const char* from = bytes.data();
    std::size_t i = 0;
    while (i < n) {
      if (table.asciiAsItself && i + 8 <= n && printableWord(from + i)) {
        std::memcpy(p, from + i, 8);
        p += 8;
        i += 8;
        continue;
      }
      const GlyphCode& code = table[static_cast<std::uint8_t>(from[i++])];
      std::memcpy(p, code.bytes, sizeof code.bytes);
      p += code.length;
    }
    used_ = static_cast<std::size_t>(p - block_.get());
    bytes.remove_prefix(n);
  }
}

}  // namespace kelmet
