// The merging pass over an input in memory whole, shared out among threads.
// The input is cut into stretches of about the same length, each starting at a
// line that is no push line (see stretch_pass.h), so that each is merged on
// its own. A few worker threads merge the stretches in turn, each into a
// buffer of its own, while the program's own thread writes the buffers in
// the input's order: the system's copying of the output into the file or pipe
// overlaps the merging, and the merging of one stretch that of the next.
// Without workers (one processor, or a small input) the program's own thread
// merges the whole input as one stretch, writing as its buffer fills. The
// workers take no signals but the faults their reading raises (a bus error
// from a file cut short under the mapping goes to its handler); the program's
// own thread, which does all the writing, takes the rest, where its handlers
// expect them.
#include "zorvan/whole_input_pass.h"

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <system_error>
#include <thread>
#include <vector>

#include "zorvan/stretch_pass.h"

namespace zorvan {

namespace {

// At most this many workers: beyond it the writing is the slower part.
constexpr unsigned kMostWorkers = 4;


// One buffer for a stretch, and what its worker has handed over.
struct Slot {
  enum class State { free, working, part, done };
  std::unique_ptr<char[]> buffer;
  State state = State::free;
  std::size_t size = 0;
  std::uint64_t lines = 0;
};

class SharedPass {
 public:
  SharedPass(InputStream& input, OutputSink& output, std::uint64_t& linesCompleted, ProgressObserver* progress,
             const PassLimits& limits)
      : input_(input),
        output_(output),
        whole_(input.wholeInput()),
        stretch_(std::max<std::size_t>(limits.stretch, 1)),
        count_((whole_.size() + stretch_ - 1) / stretch_),
        capacity_(stretch_ + stretch_ / 4 + 16),
        linesCompleted_(linesCompleted),
        progress_(progress),
        width_(std::min(limits.scan, bestScan())) {
    // One stretch is merged here, without workers: the processors are not asked.
    if (count_ >= 2) {
      workers_ = limits.workers == kOfferedWorkers ? offeredWorkers() : limits.workers;
      workers_ = static_cast<unsigned>(std::min<std::size_t>(workers_, count_));
    }
  }

  PassOutcome run();

 private:
  class WorkerParts;
  class DirectParts;

  void startWorkers();
  void stopWorkers();
  void work();
  // The stretch of index `index`: where it starts and ends (equal when no
  // stretch starts in its part of the input).
  std::pair<std::size_t, std::size_t> stretchBounds(std::size_t index);
  bool write(const char* bytes, std::size_t size);
  // Tells the observer that `lines` lines of this pass are written.
  void tellLines(std::uint64_t lines) {
    if (progress_ != nullptr) progress_->linesDone(linesCompleted_ + lines);
  }
  PassOutcome runHere();
  PassOutcome outcome() const;

  InputStream& input_;
  OutputSink& output_;
  const std::string_view whole_;
  const std::size_t stretch_;
  const std::size_t count_;     // stretches, empty ones included
  const std::size_t capacity_;  // of each buffer
  std::uint64_t& linesCompleted_;
  ProgressObserver* progress_;
  const ScanWidth width_;
  unsigned workers_ = 0;
  bool writeFailed_ = false;
  bool readFailed_ = false;

  // Shared with the workers, under the mutex.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;
  std::size_t next_ = 0;     // the next stretch a worker takes
  std::size_t writing_ = 0;  // the stretch being written; those before it are out
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

// A worker's stretch hands its full buffer to the writing thread and waits
// until it is written.
class SharedPass::WorkerParts final : public StretchParts {
 public:
  WorkerParts(SharedPass& pass, Slot& slot) : pass_(pass), slot_(slot) {}
  bool takePart(const char*, std::size_t size, std::uint64_t lines) override {
    std::unique_lock lock(pass_.mutex_);
    slot_.state = Slot::State::part;
    slot_.size = size;
    slot_.lines = lines;
    pass_.changed_.notify_all();
    pass_.changed_.wait(lock, [this] { return slot_.state == Slot::State::working || pass_.stop_; });
    return !pass_.stop_;
  }

 private:
  SharedPass& pass_;
  Slot& slot_;
};

// The program's own thread merging a stretch writes each full buffer itself.
class SharedPass::DirectParts final : public StretchParts {
 public:
  explicit DirectParts(SharedPass& pass) : pass_(pass) {}
  bool takePart(const char* bytes, std::size_t size, std::uint64_t lines) override {
    if (!pass_.write(bytes, size)) return false;
    pass_.tellLines(lines);
    return true;
  }

 private:
  SharedPass& pass_;
};

PassOutcome SharedPass::run() {
  if (workers_ == 0) return runHere();
  slots_.resize(workers_ + 2);
  for (Slot& slot : slots_) slot.buffer = std::make_unique_for_overwrite<char[]>(capacity_ + kStretchSlack);
  startWorkers();
  if (threads_.empty()) return runHere();
  std::uint64_t lines = 0;
  for (std::size_t index = 0; index < count_ && !writeFailed_ && !readFailed_;) {
    Slot& slot = slots_[index % slots_.size()];
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return slot.state == Slot::State::part || slot.state == Slot::State::done; });
    const bool done = slot.state == Slot::State::done;
    const std::size_t size = slot.size;
    const std::uint64_t linesSoFar = slot.lines;
    lock.unlock();
    // The worker leaves the buffer alone until it is told the bytes are out.
    if (!write(slot.buffer.get(), size)) break;
    lock.lock();
    if (done) {
      slot.state = Slot::State::free;
      writing_ = ++index;
    } else {
      slot.state = Slot::State::working;
    }
    lock.unlock();
    changed_.notify_all();
    if (done) lines += linesSoFar;
    tellLines(done ? lines : lines + linesSoFar);
  }
  stopWorkers();
  linesCompleted_ += lines;
  return outcome();
}

// Without workers the whole input is one stretch, merged and written by the
// program's own thread: no search for places to cut it, which in a push
// group of many megabytes would read the group twice.
PassOutcome SharedPass::runHere() {
  auto buffer = std::make_unique_for_overwrite<char[]>(capacity_ + kStretchSlack);
  DirectParts parts(*this);
  const StretchResult result = runStretchPass(input_, 0, whole_.size(), buffer.get(), capacity_, parts, width_);
  if (!result.stopped) write(buffer.get(), result.size);
  linesCompleted_ += result.lines;
  return outcome();
}

PassOutcome SharedPass::outcome() const {
  if (readFailed_ || input_.wholeInputChanged()) return PassOutcome::readFailed;
  if (writeFailed_) return PassOutcome::writeFailed;
  return PassOutcome::merged;
}

void SharedPass::startWorkers() {
  // The workers start with every signal blocked but the faults.
  sigset_t blocked, previous;
  sigfillset(&blocked);
  for (int fault : {SIGBUS, SIGSEGV, SIGFPE, SIGILL, SIGTRAP}) sigdelset(&blocked, fault);
  pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  for (unsigned i = 0; i < workers_; ++i) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // fewer workers, or the program's own thread alone
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void SharedPass::stopWorkers() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

void SharedPass::work() {
  for (;;) {
    std::size_t index;
    Slot* slot;
    {
      std::unique_lock lock(mutex_);
      // A stretch is taken once its slot's earlier stretch is written.
      changed_.wait(lock, [this] { return stop_ || next_ >= count_ || next_ < writing_ + slots_.size(); });
      if (stop_ || next_ >= count_) return;
      index = next_++;
      slot = &slots_[index % slots_.size()];
      slot->state = Slot::State::working;
    }
    const auto [from, to] = stretchBounds(index);
    StretchResult result;
    if (from != to) {
      WorkerParts parts(*this, *slot);
      result = runStretchPass(input_, from, to, slot->buffer.get(), capacity_, parts, width_);
      if (result.stopped) return;
    }
    {
      std::lock_guard lock(mutex_);
      slot->state = Slot::State::done;
      slot->size = result.size;
      slot->lines = result.lines;
    }
    changed_.notify_all();
  }
}

// A part of the input searched in vain is let go at once: in a push group of
// many megabytes, the search for the stretch's end would otherwise bring the
// whole group into memory before its merging starts.
std::pair<std::size_t, std::size_t> SharedPass::stretchBounds(std::size_t index) {
  auto startIn = [this](std::size_t part) {
    const std::size_t from = part * stretch_, limit = std::min(from + stretch_, whole_.size());
    const std::size_t start = findStretchStart(whole_, from, limit);
    if (start == kNoStretchStart) input_.doneWith(from, limit);
    return start;
  };
  std::size_t from = 0;
  if (index > 0) {
    from = startIn(index);
    if (from == kNoStretchStart) return {0, 0};
  }
  for (std::size_t later = index + 1; later < count_; ++later) {
    const std::size_t to = startIn(later);
    if (to != kNoStretchStart) return {from, to};
  }
  return {from, whole_.size()};
}

// Writes merged bytes, unless the input has changed: the output stays a true
// prefix of the result. After a failure nothing more is written.
bool SharedPass::write(const char* bytes, std::size_t size) {
  if (writeFailed_ || readFailed_) return false;
  if (input_.wholeInputChanged()) {
    readFailed_ = true;
    return false;
  }
  if (size > 0 && !output_.writeAll(bytes, size)) writeFailed_ = true;
  return !writeFailed_;
}

}  // namespace

// One processor for the program's own thread, the rest for workers.
unsigned offeredWorkers() {
  cpu_set_t cpus;
  unsigned count = 0;
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) count = static_cast<unsigned>(CPU_COUNT(&cpus));
  if (count == 0) count = std::thread::hardware_concurrency();
  return count > 1 ? std::min(count - 1, kMostWorkers) : 0;
}

PassOutcome runWholeInputPass(InputStream& input, OutputSink& output, std::uint64_t& linesCompleted,
                              ProgressObserver* progress, const PassLimits& limits) {
  SharedPass pass(input, output, linesCompleted, progress, limits);
  return pass.run();
}

}  // namespace zorvan
