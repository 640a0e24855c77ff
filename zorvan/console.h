// The console of zorvan: plain lines on the standard error stream, as a Linux
// filter writes them; the screen is never cleared and the cursor never moved.
// The banner, "Please wait....." and the final count are lines of their own;
// where live progress is wanted (the console a terminal that the merged text
// does not go to), the count is rewritten in place with a carriage return a
// few dozen times a second at most, and the line ends at the final count.
// Quiet leaves only the messages of a refusal or a failure.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "zorvan/merging_pass.h"

namespace zorvan {

class Console final : public ProgressObserver {
 public:
  // `fd` is the console's descriptor.
  Console(int fd, bool liveProgress, bool quiet) : fd_(fd), live_(liveProgress), quiet_(quiet) {}

  // Writes one message line, on a line of its own; shown even when quiet.
  void writeLine(std::string_view text);

  // A refusal or failure: its message and the line that says why.
  void refuse(std::string_view message, std::string_view reason);

  // Writes bytes as they are (the help text).
  void writeBytes(const char* bytes, std::size_t count);

  // The banner of a merge run.
  void showBanner();

  // Shows the count now and then while the pass runs (live progress only).
  void linesDone(std::uint64_t linesCompleted) override;

  // Shows the exact final count and ends the progress line.
  void finishProgress(std::uint64_t linesCompleted);

 private:
  void writeProgress(std::uint64_t linesCompleted);
  void put(std::string_view text);

  int fd_;
  bool live_;
  bool quiet_;
  bool midLine_ = false;  // the progress line stands unfinished
  std::chrono::steady_clock::time_point lastShown_{};
};

// The least time between two progress updates on a terminal.
inline constexpr std::chrono::milliseconds kProgressInterval{40};

// The program's name at the start of a reason line.
inline constexpr std::string_view kReasonPrefix = "zorvan: ";

}  // namespace zorvan
