// Buffered writing to a descriptor, through a buffer the caller owns (the save
// and the emergency dump allocate nothing while they write).
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "kelmet/files/progress.h"
#include "kelmet/platform/write_all.h"

namespace kelmet {

// Buffered output to a descriptor. Every write is checked; after the first failure
// further output is dropped and `failed` stays set.
struct BlockWriter {
  int fd;
  unsigned char* buffer;
  std::size_t capacity;
  std::size_t used = 0;
  off_t total = 0;
  bool failed = false;
  int error = 0;  // errno of the write that failed
  ProgressMeter* progress = nullptr;  // told how far the writing has come

  void flush() {
    if (!failed && used > 0 && !writeAll(fd, std::string_view(reinterpret_cast<const char*>(buffer), used))) {
      failed = true;
      error = errno;
    }
    total += static_cast<off_t>(used);
    used = 0;
    if (progress != nullptr) progress->at(total);
  }
  void put(std::uint8_t byte) {
    if (used == capacity) flush();
    buffer[used++] = byte;
  }
  void putBlock(const std::uint8_t* bytes, std::size_t n) {
    while (n > 0) {
      if (used == capacity) flush();
      const std::size_t k = n < capacity - used ? n : capacity - used;
      std::memcpy(buffer + used, bytes, k);
      used += k;
      bytes += k;
      n -= k;
    }
  }
};

}  // namespace kelmet
