// The standard output of the exports: bytes gathered in a block and written
// whole with writeAll, the first failure kept (errno) so the task can say why.
// Glyphs are copied straight into the block from their tables.
#pragma once

#include <unistd.h>

#include <cstring>
#include <memory>
#include <string_view>

#include "kelmet/tasks/glyph_text.h"

namespace kelmet {

class OutputBuffer {
 public:
  explicit OutputBuffer(int fd = STDOUT_FILENO) : fd_(fd) {}

  void add(std::string_view text) {
    if (text.size() > kBlockBytes / 2) {
      flush();
      write(text);
      return;
    }
    std::memcpy(room(text.size()), text.data(), text.size());
    used_ += text.size();
  }
  void add(char c) {
    *room(1) = c;
    ++used_;
  }
  // Every byte as its text from the table.
  void addGlyphs(std::string_view bytes, const GlyphTable& table);
  // Writes what is gathered; false once any write failed (error() says why).
  bool flush();
  int error() const { return error_; }

 private:
  static constexpr std::size_t kBlockBytes = 1 << 18;
  // At least n bytes free at the end of the block (n at most half a block).
  char* room(std::size_t n) {
    if (used_ + n > kBlockBytes) flush();
    return block_.get() + used_;
  }
  void write(std::string_view bytes);

  int fd_;
  std::unique_ptr<char[]> block_{new char[kBlockBytes]};
  std::size_t used_ = 0;
  int error_ = 0;
};

}  // namespace kelmet
