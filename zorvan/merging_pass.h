// The merging pass: copies assembler source from an input to an output and joins
// every run of consecutive push lines into one line that holds the first line's
// indentation and mnemonic followed by the operands of all the lines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zorvan/byte_scan.h"
#include "zorvan/byte_streams.h"

namespace zorvan {

// Told the running line count while the pass works, every few dozen lines (or
// every stretch of a shared pass); the console decides itself how often it
// shows it.
class ProgressObserver {
 public:
  virtual ~ProgressObserver() = default;
  virtual void linesDone(std::uint64_t linesCompleted) = 0;
};

enum class PassOutcome {
  merged,         // the whole input was read and the whole output written
  readFailed,     // reading the input failed: the output lacks the rest
  writeFailed,    // writing the output failed: the output is incomplete
  holdingFailed,  // a long indentation could not be held for a later decision
};

// PassLimits::workers: as many as the processors offer.
inline constexpr unsigned kOfferedWorkers = static_cast<unsigned>(-1);

// Buffer sizes; tests make them small to reach every buffer edge.
struct PassLimits {
  std::size_t readBuffer = 256 * 1024;
  std::size_t writeBuffer = 256 * 1024;
  // Indentation inside a push group is held in memory up to this size; beyond
  // it, it is read again from the input (when the input can be read at a
  // position) or kept in an unnamed temporary file.
  std::size_t indentationMemory = 64 * 1024;
  // Over an input in memory whole: the length of input each share of the
  // work starts in, and the worker threads that merge the shares while the
  // calling thread writes them (kOfferedWorkers: one fewer than the
  // processors the program may use, at most a few; 0: the calling thread
  // merges and writes in turn).
  std::size_t stretch = 2u << 20;
  unsigned workers = kOfferedWorkers;
  // The widest scan the pass may use; the processor's own widest (bestScan)
  // bounds it. Tests narrow it to run every width.
  ScanWidth scan = ScanWidth::widest;
};

// Size of the buffer that gathers the comments of push lines.
inline constexpr std::size_t kCommentBufferSize = 1000;

// The pass tells its observer the count every this many lines.
inline constexpr std::uint64_t kProgressStride = 64;

// Runs the pass over the whole input: in place where the input lies in memory
// whole (only the limits' stretch and workers apply then), otherwise through
// the pass's buffers.
// `linesCompleted` is advanced after every
// line, the final empty line after a last line end included.
PassOutcome runMergingPass(InputStream& input, OutputSink& output, std::uint64_t& linesCompleted,
                           ProgressObserver* progress = nullptr, const PassLimits& limits = {});

}  // namespace zorvan
