// Holding a push group's next indentation. The first part stays in memory; a
// longer run is read again from the input when the input allows it, and
// otherwise moves to an unnamed temporary file, so memory never grows with it.
#include "zorvan/held_indentation.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace zorvan {

namespace {

bool writeWhole(int fd, const char* from, std::size_t size) {
  while (size > 0) {
    ssize_t put = write(fd, from, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    from += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

// An unnamed file in the temporary directory; -1 when none can be made.
int makeSpillFile() {
  const char* directory = std::getenv("TMPDIR");
  if (directory == nullptr || *directory == '\0') directory = "/tmp";
  int fd = open(directory, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string pattern = std::string(directory) + "/zorvan-XXXXXX";
  fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) unlink(pattern.c_str());
  return fd;
}

}  // namespace

HeldIndentation::HeldIndentation(InputStream& input, std::size_t memory)
    : input_(input), memory_(memory < 16 ? 16 : memory), bytes_(new char[memory_]) {}

HeldIndentation::~HeldIndentation() {
  if (spillFd_ >= 0) close(spillFd_);
}

void HeldIndentation::start(std::uint64_t lineStart) {
  discard();
  lineStart_ = lineStart;
}

bool HeldIndentation::overflow(char blank) {
  ++total_;
  // The blanks past memory are still in the input at their positions.
  if (input_.canReadAt()) return true;
  if (spillFd_ < 0) spillFd_ = makeSpillFile();
  if (spillFd_ < 0 || !writeWhole(spillFd_, bytes_.get(), used_)) return false;
  spilled_ = true;
  used_ = 0;
  bytes_[used_++] = blank;
  return true;
}

bool HeldIndentation::writeTo(PassWriter& writer) {
  bool kept = true;
  if (spilled_) {
    // The spill file takes the tail too, then is written out from its start,
    // with bytes_ as the transfer buffer.
    kept = writeWhole(spillFd_, bytes_.get(), used_) && lseek(spillFd_, 0, SEEK_SET) == 0;
    while (kept) {
      ssize_t got = read(spillFd_, bytes_.get(), memory_);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) kept = false;
      if (got <= 0) break;
      writer.write(bytes_.get(), static_cast<std::size_t>(got));
    }
  } else {
    writer.write(bytes_.get(), used_);
    std::uint64_t position = lineStart_ + used_;
    std::uint64_t left = total_ - used_;
    while (kept && left > 0) {
      std::size_t part = left < memory_ ? static_cast<std::size_t>(left) : memory_;
      kept = input_.readAt(position, bytes_.get(), part);
      if (kept) writer.write(bytes_.get(), part);
      position += part;
      left -= part;
    }
  }
  discard();
  return kept;
}

void HeldIndentation::discard() {
  used_ = 0;
  total_ = 0;
  if (spilled_) {
    spilled_ = false;
    if (ftruncate(spillFd_, 0) != 0 || lseek(spillFd_, 0, SEEK_SET) != 0) {
      // A spill file that cannot be emptied is replaced by a fresh one.
      close(spillFd_);
      spillFd_ = -1;
    }
  }
}

}  // namespace zorvan
