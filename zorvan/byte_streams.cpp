// File-descriptor input and output for the merging pass: whole reads and writes
// that retry after interruptions and short transfers, and the mapping of a
// regular input file.
#include "zorvan/byte_streams.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvan {

FdInputStream::FdInputStream(int fd) : fd_(fd) {
  struct stat info {};
  if (fstat(fd, &info) == 0 && (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode))) {
    // An lseek by 0 only asks for the offset. The descriptor may come in partly read, so position
    // 0 means this offset and not the file's start.
    off_t here = lseek(fd, 0, SEEK_CUR);
    if (here >= 0) {
      seekable_ = true;
      origin_ = here;
    }
  }
}

long FdInputStream::readSome(char* into, std::size_t size) {
  for (;;) {
    ssize_t got = read(fd_, into, size);
    if (got >= 0) return static_cast<long>(got);
    if (errno != EINTR) {
      lastError_ = errno;
      return -1;
    }
  }
}

// pread leaves the descriptor's own offset alone, so a reread does not disturb what readSome reads
// next. With origin_ 100, position 20 reads from file offset 120.
bool FdInputStream::readAt(std::uint64_t position, char* into, std::size_t size) {
  if (!seekable_) return false;
  off_t at = static_cast<off_t>(origin_ + static_cast<std::int64_t>(position));
  while (size > 0) {
    ssize_t got = pread(fd_, into, size, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // A count of 0 means the file ended before all the bytes came; errno says nothing then, so
      // EIO is recorded.
      lastError_ = got < 0 ? errno : EIO;
      return false;
    }
    into += got;
    size -= static_cast<std::size_t>(got);
    at += got;
  }
  return true;
}

bool FdInputStream::mapWhole(std::uint64_t minimum) {
  struct stat info {};
  if (!seekable_ || mapped_ != nullptr || fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  const auto origin = static_cast<std::uint64_t>(origin_);
  // The order matters: with origin 5 and size 3 the unsigned subtraction would wrap to a huge
  // value and pass the minimum.
  if (size < origin || size - origin < minimum) return false;
  auto mapped = std::make_unique<MappedFile>();
  if (!mapped->map(fd_, origin, size)) return false;
  mapped_ = std::move(mapped);
  return true;
}

std::string_view FdInputStream::wholeInput() {
  if (mapped_ == nullptr) return {};
  return {mapped_->data(), mapped_->size()};
}

void FdInputStream::doneWith(std::size_t from, std::size_t to) {
  if (mapped_ != nullptr) mapped_->release(from, to);
}

bool FdInputStream::wholeInputChanged() const { return mapped_ != nullptr && mapped_->cutShort(); }

bool FdOutputSink::writeAll(const char* from, std::size_t size) {
  while (size > 0) {
    ssize_t put = write(fd_, from, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      lastError_ = put < 0 ? errno : EIO;
      return false;
    }
    from += put;
    size -= static_cast<std::size_t>(put);
    written_ += static_cast<std::uint64_t>(put);
  }
  // A stride of 0 turns this off. With a stride of 8 MiB and blocks of 3 MiB, the third call
  // brings written_ to 9 MiB and starts the range from 0 to 9; the next range begins at 9.
  if (writebackStride_ > 0 && written_ - writebackFrom_ >= writebackStride_) {
    // Only a start: a failure here shows in the final flush.
    sync_file_range(fd_, static_cast<off_t>(writebackFrom_), static_cast<off_t>(written_ - writebackFrom_),
                    SYNC_FILE_RANGE_WRITE);
    writebackFrom_ = written_;
  }
  return true;
}

}  // namespace zorvan
