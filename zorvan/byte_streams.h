// The byte streams the merging pass reads and writes: an input that delivers
// bytes in blocks (and, when it is a regular file, can be read again at a given
// position, or lies in memory whole), an output that takes blocks, and their
// file-descriptor forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "zorvan/mapped_file.h"

namespace zorvan {

class InputStream {
 public:
  virtual ~InputStream() = default;
  // Reads up to `size` bytes into `into`: the count read, 0 at the end of the
  // input, -1 on a read error.
  virtual long readSome(char* into, std::size_t size) = 0;
  // Whether readAt works: the input can be read again at an earlier position.
  virtual bool canReadAt() const { return false; }
  // Reads exactly `size` bytes that start `position` bytes after the input's
  // first byte; false when they cannot all be read.
  virtual bool readAt(std::uint64_t /*position*/, char* /*into*/, std::size_t /*size*/) {
    return false;
  }

  // The whole input as one block in memory, where the stream holds it so (a
  // mapped file); empty otherwise. Its bytes stay in place until the stream
  // is destroyed; the pass then reads them there instead of through readSome.
  virtual std::string_view wholeInput() { return {}; }
  // The pass is done with the bytes [from, to) of the whole input. Called by
  // the pass's threads at once, for parts that do not overlap.
  virtual void doneWith(std::size_t /*from*/, std::size_t /*to*/) {}
  // Whether the whole input changed under the pass (a file cut short while it
  // was mapped): nothing read from it may be written any more.
  virtual bool wholeInputChanged() const { return false; }
};

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Writes all `size` bytes; false when they could not all be written.
  virtual bool writeAll(const char* from, std::size_t size) = 0;
};

// An open file descriptor as input. Regular files and block devices can be read
// again at a position (pread); pipes, terminals and sockets cannot.
class FdInputStream final : public InputStream {
 public:
  explicit FdInputStream(int fd);
  long readSome(char* into, std::size_t size) override;
  bool canReadAt() const override { return seekable_; }
  bool readAt(std::uint64_t position, char* into, std::size_t size) override;
  // errno of the last failed read.
  int lastError() const { return lastError_; }

  // Maps a regular file of at least `minimum` bytes from the current offset
  // on, for wholeInput; false, the stream reading as before, where it cannot.
  bool mapWhole(std::uint64_t minimum);
  std::string_view wholeInput() override;
  void doneWith(std::size_t from, std::size_t to) override;
  bool wholeInputChanged() const override;

 private:
  int fd_;
  std::unique_ptr<MappedFile> mapped_;
  int lastError_ = 0;
  bool seekable_ = false;
  std::int64_t origin_ = 0;  // file offset of the input's first byte
};

// An open file descriptor as output.
class FdOutputSink final : public OutputSink {
 public:
  explicit FdOutputSink(int fd) : fd_(fd) {}
  bool writeAll(const char* from, std::size_t size) override;
  // errno of the last failed write.
  int lastError() const { return lastError_; }

  // For a new file that is flushed to the disk once complete: the disk starts
  // writing every `stride` bytes while the pass goes on, so that the final
  // flush has little left to wait for. The file is written from its start.
  void startWritebackEvery(std::size_t stride) { writebackStride_ = stride; }

 private:
  int fd_;
  int lastError_ = 0;
  std::size_t writebackStride_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t writebackFrom_ = 0;
};

// Regular files at least this large are read in place (mapped); smaller ones
// are read into the pass's buffer, which costs less than a mapping.
inline constexpr std::uint64_t kMappedInputMinimum = 1u << 20;

// How often a file that is flushed at its end starts its writing to the disk.
inline constexpr std::size_t kWritebackStride = 8u << 20;

}  // namespace zorvan
