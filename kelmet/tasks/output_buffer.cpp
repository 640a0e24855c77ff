// Writing the gathered block, and the glyph copy into it.
#include "kelmet/tasks/output_buffer.h"

#include <cerrno>

#include "kelmet/platform/write_all.h"

namespace kelmet {

namespace {

// Bytes converted between two checks for room: 16 bytes of text each at most.
constexpr std::size_t kSliceBytes = 4096;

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
    for (std::size_t i = 0; i < n; ++i) {
      const GlyphCode& code = table[static_cast<std::uint8_t>(bytes[i])];
      std::memcpy(p, code.bytes, sizeof code.bytes);
      p += code.length;
    }
    used_ = static_cast<std::size_t>(p - block_.get());
    bytes.remove_prefix(n);
  }
}

}  // namespace kelmet
