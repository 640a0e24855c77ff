// The block a load reads a file through: one from the heap, or a small one held
// in place when memory is short, so that a load goes on (slower) rather than fail.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace kelmet {

inline constexpr std::size_t kReadBlockBytes = std::size_t{1} << 16;

struct ReadBuffer {
  std::unique_ptr<unsigned char[]> large{new (std::nothrow) unsigned char[kReadBlockBytes]};
  unsigned char small[1024];
  unsigned char* data() { return large ? large.get() : small; }
  std::size_t size() const { return large ? kReadBlockBytes : sizeof small; }
};

}  // namespace kelmet
