// Writing a pass's output on a thread of its own: the pass fills one buffer
// while the other is being written, so that the system's copying of the
// output into the file or pipe overlaps the pass's work instead of
// following it. At most one buffer is in the writer's hands at a time, in the
// order handed over. The thread starts with the first buffer handed over, so
// that an output of one buffer or less needs none. It takes no signals: they
// all come to the program's own thread, where its handlers expect them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

#include "zorvan/byte_streams.h"

namespace zorvan {

class BackgroundWriter {
 public:
  // Two buffers of `capacity` bytes each. Where no thread can be started,
  // every buffer is written at once, by the caller's thread.
  BackgroundWriter(OutputSink& output, std::size_t capacity);
  // Waits for the buffer in the writer's hands and ends the thread.
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // The buffer to fill.
  char* buffer() { return buffers_[current_].get(); }
  // Hands the first `size` bytes of the buffer to the writer; the other
  // buffer is the one to fill from now on, once the writer is done with it.
  // False once a write has failed: nothing more is written then.
  bool handOver(std::size_t size);
  // Waits until everything handed over is written, then writes the first
  // `size` bytes of the buffer itself; false when a write failed.
  bool writeLast(std::size_t size);

 private:
  void start();
  void work();

  OutputSink& output_;
  std::unique_ptr<char[]> buffers_[2];
  int current_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  const char* pending_ = nullptr;  // the bytes the writer is to write; null when it is idle
  std::size_t pendingSize_ = 0;
  bool stop_ = false;
  bool failed_ = false;
  bool started_ = false;  // a start was tried
  std::thread thread_;
};

}  // namespace zorvan
