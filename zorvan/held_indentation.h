// The indentation of a line inside a push group, held until the line's first
// word shows whether it is dropped (the line continues the group) or written
// after the merged line's end (any other line). Memory stays bounded however
// long the indentation is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "zorvan/byte_streams.h"
#include "zorvan/pass_buffers.h"

namespace zorvan {

class HeldIndentation {
 public:
  HeldIndentation(InputStream& input, std::size_t memory);
  ~HeldIndentation();
  HeldIndentation(const HeldIndentation&) = delete;
  HeldIndentation& operator=(const HeldIndentation&) = delete;

  // Starts holding the indentation of the line at `lineStart`.
  void start(std::uint64_t lineStart);

  // Adds the next blank; false when it could not be kept.
  bool add(char blank) {
    if (used_ < memory_) {
      bytes_[used_++] = blank;
      ++total_;
      return true;
    }
    return overflow(blank);
  }

  // Writes the held indentation and forgets it; false when it could not be
  // read back.
  bool writeTo(PassWriter& writer);

  // Forgets the held indentation.
  void discard();

 private:
  bool overflow(char blank);

  InputStream& input_;
  std::size_t memory_;
  std::unique_ptr<char[]> bytes_;
  std::size_t used_ = 0;        // bytes in bytes_
  std::uint64_t total_ = 0;     // blanks held in all
  std::uint64_t lineStart_ = 0;
  int spillFd_ = -1;            // unnamed temporary file, made on first need
  bool spilled_ = false;        // spill file holds the bytes before bytes_
};

}  // namespace zorvan
