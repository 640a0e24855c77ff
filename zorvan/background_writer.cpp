// The writer thread and the hand-over of buffers between it and the pass.
#include "zorvan/background_writer.h"

#include <csignal>
#include <pthread.h>
#include <system_error>

namespace zorvan {

BackgroundWriter::BackgroundWriter(OutputSink& output, std::size_t capacity) : output_(output) {
  buffers_[0] = std::make_unique_for_overwrite<char[]>(capacity);
  buffers_[1] = std::make_unique_for_overwrite<char[]>(capacity);
}

void BackgroundWriter::start() {
  started_ = true;
  // The thread starts with every signal blocked and keeps them so.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  try {
    thread_ = std::thread([this] { work(); });
  } catch (const std::system_error&) {
    // No thread: handOver writes itself.
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

BackgroundWriter::~BackgroundWriter() {
  if (!thread_.joinable()) return;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return pending_ == nullptr; });
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool BackgroundWriter::handOver(std::size_t size) {
  if (!started_) start();
  if (!thread_.joinable()) {
    if (!failed_ && !output_.writeAll(buffer(), size)) failed_ = true;
    return !failed_;
  }
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return pending_ == nullptr; });
    if (failed_) return false;
    pending_ = buffer();
    pendingSize_ = size;
  }
  changed_.notify_all();
  // The other buffer is free: the wait above saw its write done.
  current_ ^= 1;
  return true;
}

bool BackgroundWriter::writeLast(std::size_t size) {
  if (thread_.joinable()) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return pending_ == nullptr; });
  }
  // The writer is idle: this thread writes without a hand-over.
  if (!failed_ && size > 0 && !output_.writeAll(buffer(), size)) failed_ = true;
  return !failed_;
}

void BackgroundWriter::work() {
  for (;;) {
    const char* from;
    std::size_t size;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return pending_ != nullptr || stop_; });
      if (pending_ == nullptr) return;
      from = pending_;
      size = pendingSize_;
    }
    const bool written = output_.writeAll(from, size);
    {
      std::lock_guard lock(mutex_);
      if (!written) failed_ = true;
      pending_ = nullptr;
    }
    changed_.notify_all();
  }
}

}  // namespace zorvan
