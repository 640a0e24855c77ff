// The mapping of a whole input file and the bus-error handler that keeps a
// file cut short under it from ending the program. The handler's record of
// the one live mapping is set while the mapping exists and cleared with it.
#include "zorvan/mapped_file.h"

#include <atomic>
#include <csignal>
#include <sys/mman.h>
#include <unistd.h>

namespace zorvan {

namespace {

char* volatile liveStart = nullptr;
volatile std::size_t liveLength = 0;
// Set by the handler before the zeros are put in place, so that a thread that
// reads a zero and then asks cutShort() finds it set.
std::atomic<int> liveCutShort{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler sets it");
struct sigaction earlierAction {};

extern "C" void onBusError(int, siginfo_t* info, void*) {
  char* at = static_cast<char*>(info->si_addr);
  char* start = liveStart;
  if (start != nullptr && at >= start && at < start + liveLength) {
    liveCutShort = 1;
    // Zeros in place of the whole file: the read that failed is repeated and
    // finds one; nothing read from here on is written.
    if (mmap(start, liveLength, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) return;
  }
  // Any other bus error ends the program as it would without this handler:
  // the fault repeats under the default action.
  signal(SIGBUS, SIG_DFL);
}

std::size_t pageSize() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

}  // namespace

bool MappedFile::map(int fd, std::uint64_t offset, std::uint64_t size) {
  if (liveStart != nullptr || start_ != nullptr || offset >= size) return false;
  const std::uint64_t page = pageSize();
  const std::uint64_t from = offset - offset % page;
  const std::uint64_t length = size - from;
  if (length > SIZE_MAX / 2) return false;
  void* at = mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(from));
  if (at == MAP_FAILED) return false;
  madvise(at, static_cast<std::size_t>(length), MADV_SEQUENTIAL);

  liveCutShort = 0;
  liveLength = static_cast<std::size_t>(length);
  liveStart = static_cast<char*>(at);
  struct sigaction action {};
  action.sa_sigaction = onBusError;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGBUS, &action, &earlierAction) != 0) {
    liveStart = nullptr;
    munmap(at, static_cast<std::size_t>(length));
    return false;
  }
  start_ = static_cast<char*>(at);
  length_ = static_cast<std::size_t>(length);
  data_ = start_ + (offset - from);
  size_ = static_cast<std::size_t>(size - offset);
  return true;
}

MappedFile::~MappedFile() {
  if (start_ == nullptr) return;
  munmap(start_, length_);
  sigaction(SIGBUS, &earlierAction, nullptr);
  liveStart = nullptr;
  liveLength = 0;
  liveCutShort = 0;
}

void MappedFile::release(std::size_t from, std::size_t to) const {
  const std::size_t page = pageSize();
  const auto offset = static_cast<std::size_t>(data_ - start_);
  // Only the pages inside the part whole: a page shared with a neighbour
  // stays, since the neighbour may still read it, and a read of a page let go
  // brings back its whole block of the page cache. (A stretch lets its input
  // go in pieces that overlap, so that the pages between them go too; one
  // page at each edge between stretches stays mapped until the mapping ends.)
  std::size_t first = offset + from, last = to == size_ ? length_ : offset + to;
  first += (page - first % page) % page;
  last -= last % page;
  if (first < last) madvise(start_ + first, last - first, MADV_DONTNEED);
}

bool MappedFile::cutShort() const { return start_ != nullptr && liveCutShort != 0; }

}  // namespace zorvan
