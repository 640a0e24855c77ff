// The merging pass's own large buffers over its input and output: byte reads and
// writes that cost a few instructions, bulk access for whole-line copies, and a
// short look-back so that the pass can go back to the start of a line's first
// word after it has read that word's first six bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "zorvan/byte_streams.h"

namespace zorvan {

// Bytes kept before the current position across a refill: enough for the
// five-byte mnemonic window and the byte after it.
inline constexpr std::size_t kLookBack = 8;

class PassReader {
 public:
  PassReader(InputStream& input, std::size_t capacity)
      : input_(input), capacity_(std::max(capacity, 2 * kLookBack)), bytes_(new char[capacity_]) {}

  // The next byte, or -1 at the end of the input (which a read error also is).
  int get() {
    if (current_ == end_ && !refill()) return -1;
    return static_cast<unsigned char>(bytes_[current_++]);
  }

  // Position of the next byte, counted from the input's first byte.
  std::uint64_t position() const { return base_ + current_; }

  // Goes back to an earlier position that is still in the buffer: at most
  // kLookBack bytes behind the furthest byte read, or any position read since
  // the last refill.
  void rewindTo(std::uint64_t position) { current_ = static_cast<std::size_t>(position - base_); }

  // Bulk access: makes bytes available at the current position; false at the end.
  bool fill() { return current_ < end_ || refill(); }
  const char* here() const { return bytes_.get() + current_; }
  std::size_t available() const { return end_ - current_; }
  void skip(std::size_t count) { current_ += count; }

  bool failed() const { return failed_; }

  // Makes the input end, at the next refill, once `stop` is true: a pass whose
  // output failed reads no further, however long the input goes on.
  void endWhen(const bool& stop) { stop_ = &stop; }

 private:
  bool refill() {
    if (ended_ || (stop_ != nullptr && *stop_)) return false;
    std::size_t keep = std::min(kLookBack, end_);
    std::memmove(bytes_.get(), bytes_.get() + end_ - keep, keep);
    base_ += end_ - keep;
    current_ = end_ = keep;
    long got = input_.readSome(bytes_.get() + keep, capacity_ - keep);
    if (got <= 0) {
      // The end is final: a terminal or pipe that would deliver more after an
      // end of input is not read again.
      ended_ = true;
      failed_ = got < 0;
      return false;
    }
    end_ += static_cast<std::size_t>(got);
    return true;
  }

  InputStream& input_;
  std::size_t capacity_;
  std::unique_ptr<char[]> bytes_;
  std::uint64_t base_ = 0;  // input position of bytes_[0]
  std::size_t current_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  bool failed_ = false;
  const bool* stop_ = nullptr;
};

class PassWriter {
 public:
  PassWriter(OutputSink& output, std::size_t capacity)
      : output_(output), capacity_(std::max<std::size_t>(capacity, 16)), bytes_(new char[capacity_]) {}

  void put(char byte) {
    if (used_ == capacity_) flush();
    bytes_[used_++] = byte;
  }

  void write(const char* from, std::size_t count) {
    if (used_ + count > capacity_) {
      flush();
      if (count >= capacity_) {
        if (!failed_ && !output_.writeAll(from, count)) failed_ = true;
        return;
      }
    }
    std::memcpy(bytes_.get() + used_, from, count);
    used_ += count;
  }

  // Hands the buffered bytes to the output. After a failed write nothing more
  // is written.
  void flush() {
    if (used_ > 0 && !failed_ && !output_.writeAll(bytes_.get(), used_)) failed_ = true;
    used_ = 0;
  }

  bool failed() const { return failed_; }
  const bool& failedFlag() const { return failed_; }

 private:
  OutputSink& output_;
  std::size_t capacity_;
  std::unique_ptr<char[]> bytes_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace zorvan
