// Loading in shares: cutting the text at line ends, each thread's two steps (its
// share of the text, then its lines' runs from the attribute file), and linking
// the shares' lines in order. A share of the text holds the lines that begin
// after a CR LF whose LF lies in its stretch [from, to) of the file (the first
// share's first line begins at 0); each thread finds where its first line begins
// itself and reads on past `to` to the end of the line that crosses it, which is
// where the next share's first line begins.
#include "kelmet/files/load_in_shares.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "kelmet/document/editor_state.h"
#include "kelmet/document/emergency_exits.h"
#include "kelmet/document/slice_lines.h"
#include "kelmet/files/form_format.h"
#include "kelmet/files/line_splitter.h"
#include "kelmet/files/progress.h"
#include "kelmet/files/read_buffer.h"
#include "kelmet/files/utf8_look.h"

namespace kelmet {

namespace {

// A share of less costs more in its thread than it saves.
constexpr std::int64_t kSmallestShare = std::int64_t{2} << 20;
constexpr std::int64_t kNoCut = std::numeric_limits<std::int64_t>::max();
// The store takes at least this many bytes per byte of text (a chunk of 112
// bytes per 35 cells, and one chunk for a line of none; a line's CR LF counted
// with it): a share's pool maps a slab of huge pages only while what is left of
// the share fills it for certain, and plain pages after that, so that the unused
// end of its last slab costs nothing.
constexpr std::int64_t kLeastStorePerTextByte = 3;
// The store of a text of long lines takes about this many bytes per byte of it.
constexpr std::int64_t kStorePerTextByte = 4;
constexpr std::uint8_t kCR = 0x0D;
constexpr std::uint8_t kLF = 0x0A;
// The end-of-line byte of the attribute file: a run byte with count 0.
constexpr std::uint8_t kFirstRunByte = 4;

int coresToUse() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(cores);
}

// The bytes read at `at`: 0 at the file's end, -1 on an error (errno).
ssize_t readAt(int fd, unsigned char* p, std::size_t n, std::int64_t at) {
  for (;;) {
    const ssize_t got = ::pread(fd, p, n, at);
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

enum class Failure { none, text, attributes, memory };

struct Share {
  explicit Share(AllocationBudget& budget) : lines(pool, budget) {}

  std::int64_t from = 0;
  std::int64_t to = kNoCut;  // the next share's from; kNoCut: the last share
  std::int64_t end = 0;      // the offset after its last line (its CR LF, or the text's end)
  bool endsText = false;     // its last line is the text's last
  std::int64_t start = -1;   // the offset of its first line; -1: no line begins in it
  // Its part of the attribute file, whose end-of-line bytes it counts.
  std::int64_t partFrom = 0;
  std::int64_t partTo = 0;
  std::int64_t lineEnds = 0;
  // Where its lines' runs begin: the offset to read from, and how many
  // end-of-line bytes to pass there first; -1: the file ends before its lines.
  std::int64_t runsFrom = -1;
  std::int64_t endsToPass = 0;

  Failure failure = Failure::none;
  int error = 0;
  std::atomic<std::int64_t> decoded{0};  // text bytes taken into lines, for the progress
  ChunkPool pool{ChunkPool::Start::large};
  SliceLines lines;
  Utf8Tally tally;
  // Its read block, allocated with the share by the thread that starts the load
  // (a thread that allocates gets a heap of its own).
  ReadBuffer block;

  void fail(Failure why, int errorNumber = 0) {
    failure = why;
    error = errorNumber;
  }
};

// The share's lines as the splitter finds them; the share ends with the first
// CR LF whose LF lies at `to` or after it.
struct ShareLines {
  SliceLines& lines;
  std::int64_t to;
  bool characters(const std::uint8_t* p, std::size_t n) { return lines.append(p, n); }
  AfterBreak lineBreak(std::int64_t end) {
    if (end - 1 >= to) {
      lines.finish();
      return AfterBreak::stop;
    }
    return lines.breakLine() ? AfterBreak::goOn : AfterBreak::fail;
  }
};

// The first share begins at 0 in line 1 of the store; every other one looks for
// its first line from the byte before `from` (a CR LF may lie across it).
void readTextShare(Share& share, int fd, std::int64_t size, LineChunk* lineOne, std::int64_t counterLimit,
                   const std::atomic<bool>& stop) {
  ReadBuffer& block = share.block;
  unsigned char* const buffer = block.data();
  bool seeking = share.from != 0;
  std::int64_t at = seeking ? share.from - 1 : 0;
  if (!seeking) {
    if (!share.lines.begin(lineOne)) return share.fail(Failure::memory);
    share.start = 0;
  }
  const std::int64_t shareEnd = share.to == kNoCut ? size : share.to;
  ShareLines sink{share.lines, share.to};
  LineSplitter<ShareLines> splitter;
  bool crBefore = false;  // while seeking: the byte before the block is a CR
  while (!stop.load(std::memory_order_relaxed)) {
    const std::int64_t surelyLeft = shareEnd - at - static_cast<std::int64_t>(block.size());
    share.pool.setHugePages(surelyLeft * kLeastStorePerTextByte >= static_cast<std::int64_t>(ChunkPool::kSlabBytes));
    const ssize_t got = readAt(fd, buffer, block.size(), at);
    if (got < 0) return share.fail(Failure::text, errno);
    if (got == 0) break;
    if (at + got > counterLimit) return share.fail(Failure::text, EFBIG);
    const std::size_t n = static_cast<std::size_t>(got);
    std::size_t used = 0;
    if (seeking) {
      // The first LF at `from` or after it with a CR before it; one at `to` or
      // after it leaves the share without a line.
      std::size_t i = at < share.from ? static_cast<std::size_t>(share.from - at) : 0;
      while (seeking && i < n) {
        const void* lf = std::memchr(buffer + i, kLF, n - i);
        if (lf == nullptr) break;
        const std::size_t j = static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - buffer);
        if (at + static_cast<std::int64_t>(j) >= share.to) return;
        if (j > 0 ? buffer[j - 1] == kCR : crBefore) {
          seeking = false;
          used = j + 1;
          share.start = at + static_cast<std::int64_t>(used);
          if (!share.lines.begin()) return share.fail(Failure::memory);
        }
        i = j + 1;
      }
      if (seeking) {
        if (at + got > share.to) return;
        crBefore = buffer[n - 1] == kCR;
        at += got;
        continue;
      }
    }
    const auto fed = splitter.feed(buffer + used, n - used, at + static_cast<std::int64_t>(used), sink);
    const std::int64_t taken = at + static_cast<std::int64_t>(used + fed.used);
    // The text's first bytes, for its UTF-8 look.
    const std::int64_t lookFrom = at + static_cast<std::int64_t>(used);
    const std::int64_t lookTo = std::min(taken, Utf8Tally::kLookedAtBytes);
    if (lookFrom < lookTo) share.tally.feed({buffer + used, static_cast<std::size_t>(lookTo - lookFrom)});
    share.decoded.fetch_add(static_cast<std::int64_t>(fed.used), std::memory_order_relaxed);
    if (fed.failed) return share.fail(Failure::memory);
    if (fed.stopped) {
      share.end = taken;
      return;
    }
    at += got;
  }
  if (seeking || stop.load(std::memory_order_relaxed)) return;
  // The text ends in this share.
  if (!splitter.finish(sink)) return share.fail(Failure::memory);
  share.lines.finish();
  share.end = at;
  share.endsText = true;
}

void countLineEnds(Share& share, int fd, const std::atomic<bool>& stop) {
  ReadBuffer& block = share.block;
  unsigned char* const buffer = block.data();
  for (std::int64_t at = share.partFrom; at < share.partTo && !stop.load(std::memory_order_relaxed);) {
    const std::size_t want =
        static_cast<std::size_t>(std::min(share.partTo - at, static_cast<std::int64_t>(block.size())));
    const ssize_t got = readAt(fd, buffer, want, at);
    if (got < 0) return share.fail(Failure::attributes, errno);
    if (got == 0) return;
    std::int64_t ends = 0;
    for (ssize_t i = 0; i < got; ++i) ends += buffer[i] < kFirstRunByte;
    share.lineEnds += ends;
    at += got;
  }
}

// Lays the runs over the share's lines, from its first line to its last (whose
// nextLine is still null, which ends the overlay).
void layShareRuns(Share& share, int fd, const std::atomic<bool>& stop) {
  if (!share.lines.begun() || share.runsFrom < 0) return;
  ReadBuffer& block = share.block;
  unsigned char* const buffer = block.data();
  AttributeOverlay overlay(share.lines.firstHead());
  std::int64_t toPass = share.endsToPass;
  for (std::int64_t at = share.runsFrom; !stop.load(std::memory_order_relaxed);) {
    const ssize_t got = readAt(fd, buffer, block.size(), at);
    if (got < 0) return share.fail(Failure::attributes, errno);
    if (got == 0) return;  // the end of the file: what it did not reach keeps 0
    std::size_t i = 0;
    for (const std::size_t n = static_cast<std::size_t>(got); toPass > 0 && i < n; ++i)
      toPass -= buffer[i] < kFirstRunByte;
    if (!layRunBytes(overlay, {buffer + i, static_cast<std::size_t>(got) - i})) return;
    at += got;
  }
}

// The shares and their threads. Every thread reads its share of the text and
// counts the end-of-line bytes of its part of the attribute file, then waits
// until the loading thread has told each share where its runs begin, and lays
// them. However the load ends (an exception from the meter's report
// included), the threads are stopped and joined and their pools go to the
// store's.
class Crew {
 public:
  Crew(EditorState& state, int textFd, int attributeFd, std::int64_t size, int count)
      : state_(state),
        textFd_(textFd),
        attributeFd_(attributeFd),
        size_(size),
        budget_(state.session.testHooks.allocationsBeforeFailure),
        // Enough huge-page slabs for a text of long lines, and two plain ones
        // per share for its end; a share that needs more maps them itself.
        hugeSlabs_(static_cast<std::size_t>(size * kStorePerTextByte) / ChunkPool::kSlabBytes + 1, true),
        plainSlabs_(2 * static_cast<std::size_t>(count), false) {
    shares_.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      shares_.push_back(std::make_unique<Share>(budget_));
      shares_.back()->pool.takeSlabsFrom(&hugeSlabs_, &plainSlabs_);
    }
    threads_.reserve(static_cast<std::size_t>(count));
  }
  ~Crew() {
    stopAll();
    if (state_.session.testHooks.allocationsBeforeFailure >= 0)
      state_.session.testHooks.allocationsBeforeFailure = budget_.left();
  }
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;

  std::vector<std::unique_ptr<Share>>& shares() { return shares_; }

  // False when a thread could not be started (the others are stopped).
  bool start() {
    try {
      for (auto& share : shares_) threads_.emplace_back(&Crew::work, this, std::ref(*share));
    } catch (const std::system_error&) {
      stopAll();
      return false;
    }
    return true;
  }

  // Waits until every thread has read its share of the text, then until it has
  // laid its runs; the meter is told the text taken so far meanwhile.
  void awaitText(ProgressMeter* meter) { await(textDone_, meter); }
  void layRuns(ProgressMeter* meter) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      runsGo_ = true;
    }
    changed_.notify_all();
    await(runsDone_, meter);
  }

  // Stops the threads, joins them and hands their pools to the store's.
  void stopAll() {
    stop_.store(true);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      runsGo_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_)
      if (thread.joinable()) thread.join();
    for (auto& share : shares_) state_.document.chunkPool.adopt(share->pool);
  }

 private:
  void work(Share& share) {
    readTextShare(share, textFd_, size_, &share == shares_.front().get() ? state_.document.firstLineHead : nullptr,
                  state_.document.counterLimit, stop_);
    if (attributeFd_ >= 0 && share.failure == Failure::none) countLineEnds(share, attributeFd_, stop_);
    std::unique_lock<std::mutex> lock(mutex_);
    ++textDone_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return runsGo_; });
    lock.unlock();
    if (attributeFd_ >= 0 && share.failure == Failure::none && !stop_.load()) layShareRuns(share, attributeFd_, stop_);
    lock.lock();
    ++runsDone_;
    changed_.notify_all();
  }

  void await(const int& done, ProgressMeter* meter) {
    std::unique_lock<std::mutex> lock(mutex_);
    const int count = static_cast<int>(shares_.size());
    while (done < count) {
      changed_.wait_for(lock, std::chrono::milliseconds(10));
      if (meter == nullptr) continue;
      lock.unlock();
      meter->at(decoded());
      lock.lock();
    }
    lock.unlock();
    if (meter != nullptr) meter->at(decoded());
  }

  std::int64_t decoded() const {
    std::int64_t sum = 0;
    for (const auto& share : shares_) sum += share->decoded.load(std::memory_order_relaxed);
    return sum;
  }

  EditorState& state_;
  const int textFd_;
  const int attributeFd_;
  const std::int64_t size_;
  AllocationBudget budget_;
  SlabRegion hugeSlabs_;
  SlabRegion plainSlabs_;
  std::vector<std::unique_ptr<Share>> shares_;
  std::vector<std::thread> threads_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  int textDone_ = 0;
  int runsDone_ = 0;
  bool runsGo_ = false;
};

// Gives the lines every share built back to the store's pool (line 1 stays,
// empty): the store is as createStore made it.
void abandon(EditorState& state, Crew& crew) {
  crew.stopAll();
  for (auto& share : crew.shares()) {
    if (!share->lines.begun()) continue;
    LineChunk* first = share->lines.firstHead();
    releaseLines(state.document.chunkPool, first, first == state.document.firstLineHead);
  }
}

// Whether the shares' lines join up: each begins where the one before ended,
// and the last ends with the text. They do not when the text changed while
// they read it.
bool sharesJoin(const std::vector<std::unique_ptr<Share>>& shares) {
  std::int64_t expected = 0;
  bool ended = false;
  for (const auto& share : shares) {
    if (!share->lines.begun()) continue;
    if (ended || share->start != expected) return false;
    expected = share->end;
    ended = share->endsText;
  }
  return ended;
}

// Where each share's runs begin: after the end-of-line byte of the line before
// its first line, found in the part of the file that holds it.
void placeRuns(std::vector<std::unique_ptr<Share>>& shares) {
  std::int64_t linesBefore = 0;
  for (auto& share : shares) {
    if (!share->lines.begun()) continue;
    if (linesBefore == 0) {
      share->runsFrom = 0;
    } else {
      std::int64_t endsBefore = 0;
      for (const auto& part : shares) {
        if (endsBefore + part->lineEnds >= linesBefore) {
          share->runsFrom = part->partFrom;
          share->endsToPass = linesBefore - endsBefore;
          break;
        }
        endsBefore += part->lineEnds;
      }
    }
    linesBefore += share->lines.lines();
  }
}

}  // namespace

SharedLoad loadInShares(EditorState& state, int textFd, int attributeFd, ProgressMeter* meter, Utf8Tally* tally) {
  struct stat text {};
  if (::fstat(textFd, &text) != 0 || !S_ISREG(text.st_mode)) return SharedLoad::notTaken;
  struct stat attributes {};
  if (attributeFd >= 0 && (::fstat(attributeFd, &attributes) != 0 || !S_ISREG(attributes.st_mode)))
    return SharedLoad::notTaken;
  const TestHooks& hooks = state.session.testHooks;
  const std::int64_t smallest = hooks.loadShareBytes > 0 ? hooks.loadShareBytes : kSmallestShare;
  const int most = hooks.loadThreads > 0 ? hooks.loadThreads : coresToUse();
  const std::int64_t size = text.st_size;
  const int count = static_cast<int>(std::min<std::int64_t>(most, size / smallest));
  if (count < 2) return SharedLoad::notTaken;
  // A form read anew, whose old chunks wait in the pool, is read one file after
  // the other, which takes them again instead of as much new memory.
  if (state.document.chunkPool.holdsFreeChunks()) return SharedLoad::notTaken;

  std::unique_ptr<Crew> crew;
  try {
    crew = std::make_unique<Crew>(state, textFd, attributeFd, size, count);
  } catch (const std::bad_alloc&) {
    return SharedLoad::notTaken;
  }
  auto& shares = crew->shares();
  const std::int64_t attributeSize = attributeFd >= 0 ? attributes.st_size : 0;
  for (int i = 0; i < count; ++i) {
    Share& share = *shares[static_cast<std::size_t>(i)];
    share.from = size * i / count;
    share.to = i + 1 < count ? size * (i + 1) / count : kNoCut;
    share.partFrom = attributeSize * i / count;
    share.partTo = attributeSize * (i + 1) / count;
  }
  if (!crew->start()) {
    abandon(state, *crew);
    return SharedLoad::notTaken;
  }
  crew->awaitText(meter);

  for (const auto& share : shares) {
    if (share->failure == Failure::none || share->failure == Failure::attributes) continue;
    // The first failure in the text's order, as reading it from the start meets it.
    abandon(state, *crew);
    if (share->failure == Failure::memory) outOfMemory(state);
    errno = share->error;
    return SharedLoad::textFailed;
  }
  if (!sharesJoin(shares)) {
    abandon(state, *crew);
    return SharedLoad::notTaken;
  }
  placeRuns(shares);
  crew->layRuns(meter);
  crew->stopAll();

  // The shares' lines, linked in order.
  DocumentState& document = state.document;
  LineChunk* lastHead = nullptr;
  std::int64_t lines = 0;
  for (const auto& share : shares) {
    if (!share->lines.begun()) continue;
    if (lastHead != nullptr) linkShares(lastHead, share->lines.firstHead());
    lastHead = share->lines.lastHead();
    document.currentChunk = share->lines.lastChunk();
    document.charCount = static_cast<std::int32_t>(share->end);
    lines += share->lines.lines();
    if (tally != nullptr) tally->add(share->tally);
  }
  document.currentLineHead = lastHead;
  document.lastLineHead = lastHead;
  document.lineCount = static_cast<std::int32_t>(lines);

  for (const auto& share : shares) {
    if (share->failure != Failure::attributes) continue;
    errno = share->error;
    return SharedLoad::attributesFailed;
  }
  return SharedLoad::done;
}

}  // namespace kelmet
