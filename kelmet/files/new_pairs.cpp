// Writing a run of new pairs and putting them in place under one journal (see
// new_pairs.h).
#include "kelmet/files/new_pairs.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "kelmet/document/session_state.h"
#include "kelmet/files/safe_write.h"
#include "kelmet/files/save_journal.h"
#include "kelmet/files/save_owner.h"

namespace kelmet {

namespace {

constexpr std::size_t kBufferBytes = 1 << 18;
constexpr int kAttempts = 100;
constexpr std::size_t kMostInBatch = 64;

// Creates a temporary of the run in folder; its descriptor, or -1 (errno).
int createTemporary(FolderFd folder, const std::string& name) {
  return ::openat(folder.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

bool closeChecked(int fd) { return ::close(fd) == 0; }

}  // namespace

NewPairs::NewPairs(FolderFd folder, std::string folderPath)
    : folder_(folder), buffer_(new unsigned char[kBufferBytes]) {
  record_.owner = currentSaveOwner();
  record_.folder = std::move(folderPath);
  struct stat st {};
  if (::fstat(folder.get(), &st) == 0) record_.device = static_cast<std::uint64_t>(st.st_dev);
  record_.user = static_cast<std::uint32_t>(::geteuid());
  char start[kOwnerTagBytes];
  record_.tagStart.assign(start, ownerTagStart(record_.owner, start, sizeof start));
  // A few dozen pairs open at a time, well within the descriptors a process may have.
  rlimit limit {};
  const std::size_t descriptors =
      ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur : 1024;
  batchMost_ = std::clamp<std::size_t>(descriptors / 8, 1, kMostInBatch);
  batch_.reserve(batchMost_);
}

NewPairs::~NewPairs() {
  dropBatch();
  if (!kept_) removeTemporariesFrom(placed_);
}

void NewPairs::step(SaveStep reached) const {
  if (hook_) hook_(reached);
}

// The random parts of the temporaries' names, fetched a few at a time.
bool NewPairs::nextRandom(std::uint64_t& random) {
  if (randomsLeft_ == 0) {
    if (::getrandom(randoms_, sizeof randoms_, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof randoms_)) {
      // No randomness yet (very early in a boot): the clock still makes the
      // names unlikely to be guessed in advance.
      timespec now {};
      ::clock_gettime(CLOCK_REALTIME, &now);
      for (std::uint64_t& r : randoms_)
        r = (static_cast<std::uint64_t>(now.tv_nsec) + (&r - randoms_)) * 0x9E3779B97F4A7C15ull ^
            static_cast<std::uint64_t>(now.tv_sec);
    }
    randomsLeft_ = sizeof randoms_ / sizeof randoms_[0];
  }
  random = randoms_[--randomsLeft_];
  return true;
}

bool NewPairs::add(const std::string& text, const std::string& attributes, FormBytes& form) {
  Written written{{-1, -1}, RunPair{text, attributes, {}}};
  RunPair& pair = written.pair;
  failed_ = text;
  std::string names[2];
  auto fail = [&] {
    const int saved = errno;
    for (int i = 0; i < 2; ++i) {
      if (written.fds[i] >= 0) ::close(written.fds[i]);
      if (!names[i].empty()) ::unlinkat(folder_.get(), names[i].c_str(), 0);
    }
    errno = saved;
    return false;
  };
  for (int i = 0; i < 2; ++i) {
    for (int attempt = 0; attempt < kAttempts && written.fds[i] < 0; ++attempt) {
      nextRandom(pair.files[i].random);
      std::string name = runTemporaryName(record_.tagStart, pair.files[i].random);
      written.fds[i] = createTemporary(folder_, name);
      if (written.fds[i] >= 0) names[i] = std::move(name);
      else if (errno != EEXIST && errno != EINTR) return fail();
    }
    if (written.fds[i] < 0) return fail();
  }
  off_t sizes[2] = {};
  bool made = false;
  try {
    made = writeFormBytes(form, written.fds[0], written.fds[1], buffer_.get(), kBufferBytes, nullptr, sizes[0],
                          sizes[1]);
  } catch (...) {
    fail();
    throw;
  }
  if (!made) return fail();
  pair.files[0].size = sizes[0];
  pair.files[1].size = sizes[1];
  batch_.push_back(std::move(written));  // room was made for it (see flushBatch)
  step(SaveStep::newFilesOnDisk);
  return batch_.size() < batchMost_ || flushBatch();
}

// Flushes the pairs written since the last time to the disk, one after the
// other (the first flush commits the folder's new entries for them all), and
// closes them.
bool NewPairs::flushBatch() {
  if (batch_.empty()) return true;
  try {
    const std::size_t needed = record_.pairs.size() + batch_.size();
    if (record_.pairs.capacity() < needed) record_.pairs.reserve(std::max(needed, 2 * record_.pairs.capacity()));
  } catch (...) {
    dropBatch();
    throw;
  }
  for (Written& w : batch_)
    for (int i = 0; i < 2; ++i) {
      struct stat st {};
      if (!flushToDisk(w.fds[i]) || ::fstat(w.fds[i], &st) != 0) {
        failed_ = w.pair.text;
        const int saved = errno;
        dropBatch();
        errno = saved;
        return false;
      }
      w.pair.files[i].inode = static_cast<std::uint64_t>(st.st_ino);
    }
  // The batch's descriptors were opened one after the other: mostly one range.
  int lowest = batch_.front().fds[0];
  int highest = lowest;
  for (const Written& w : batch_)
    for (const int fd : w.fds) {
      lowest = std::min(lowest, fd);
      highest = std::max(highest, fd);
    }
  if (static_cast<std::size_t>(highest - lowest + 1) == 2 * batch_.size() &&
      ::close_range(static_cast<unsigned>(lowest), static_cast<unsigned>(highest), 0) == 0) {
  } else {
    for (const Written& w : batch_)
      for (const int fd : w.fds) ::close(fd);
  }
  for (Written& w : batch_) record_.pairs.push_back(std::move(w.pair));
  batch_.clear();
  batch_.reserve(batchMost_);
  return true;
}

// The pairs written and not flushed are let go: closed and removed.
void NewPairs::dropBatch() {
  for (const Written& w : batch_)
    for (int i = 0; i < 2; ++i) {
      ::close(w.fds[i]);
      ::unlinkat(folder_.get(), runTemporaryName(record_.tagStart, w.pair.files[i].random).c_str(), 0);
    }
  batch_.clear();
}

void NewPairs::removeTemporariesFrom(std::size_t first) {
  for (std::size_t i = first; i < record_.pairs.size(); ++i)
    for (const RunFile& file : record_.pairs[i].files)
      ::unlinkat(folder_.get(), runTemporaryName(record_.tagStart, file.random).c_str(), 0);
}

void NewPairs::discardJournal() {
  if (journal_.empty()) return;
  ::unlinkat(folder_.get(), journal_.c_str(), 0);
  journal_.clear();
}

bool NewPairs::commit(std::size_t& placed) {
  placed = 0;
  if (!flushBatch()) return false;
  if (record_.pairs.empty()) return true;
  auto stop = [&](bool keep) {
    const int saved = errno;
    placed = placed_;
    if (keep) {
      kept_ = true;
    } else {
      // The journal first: without it, the temporaries left are a dead run's.
      discardJournal();
      removeTemporariesFrom(placed_);
    }
    errno = saved;
    return false;
  };
  // The journal, complete and on the disk (with the temporaries' names in the
  // folder) before anything is put in place.
  const int fd = createJournalIn(folder_, record_.pairs.front().text, journal_);
  if (fd < 0) return stop(false);
  const bool written = writeRunJournal(fd, record_) && flushToDisk(fd);
  if (!closeChecked(fd) || !written) return stop(false);
  (void)flushFolder(folder_);
  step(SaveStep::journalWritten);

  for (const RunPair& pair : record_.pairs) {
    const std::string textTemp = runTemporaryName(record_.tagStart, pair.files[0].random);
    const std::string attributeTemp = runTemporaryName(record_.tagStart, pair.files[1].random);
    failed_ = pair.text;
    if (!renameNoReplace(folder_, textTemp.c_str(), folder_, pair.text.c_str())) return stop(false);
    step(SaveStep::textInPlace);
    if (!renameNoReplace(folder_, attributeTemp.c_str(), folder_, pair.attributes.c_str())) {
      if (errno != EEXIST) return stop(true);
      // An attribute file appeared meanwhile: the new pair is not made at all.
      const int saved = errno;
      struct stat st {};
      if (::fstatat(folder_.get(), pair.text.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          static_cast<std::uint64_t>(st.st_ino) == pair.files[0].inode)
        ::unlinkat(folder_.get(), pair.text.c_str(), 0);
      errno = saved;
      return stop(false);
    }
    step(SaveStep::attributesInPlace);
    ++placed_;
  }
  placed = placed_;
  // Every pair is in place once their names are on the disk; the journal goes after.
  if (!flushFolder(folder_)) return stop(true);
  discardJournal();
  step(SaveStep::journalRemoved);
  return true;
}

}  // namespace kelmet
