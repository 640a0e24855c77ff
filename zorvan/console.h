// The console of zorvan: the standard error stream. On a terminal the screen is
// cleared, the banner shown and the progress line rewritten in place a few dozen
// times a second at most; elsewhere (a file, a pipe) the banner and messages are
// plain lines and the progress line is written once, with the final count.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "zorvan/merging_pass.h"

namespace zorvan {

class Console final : public ProgressObserver {
 public:
  // `fd` is the console's descriptor; `screen` says whether it may be cleared
  // and its cursor moved.
  Console(int fd, bool screen) : fd_(fd), screen_(screen) {}

  bool screen() const { return screen_; }

  // Writes one message line, on a line of its own.
  void writeLine(std::string_view text);

  // Writes bytes as they are (the help text).
  void writeBytes(const char* bytes, std::size_t count);

  // Clears the screen (only on a terminal) and puts the cursor at the top left.
  void clearScreen();

  // The banner of a merge run; on a terminal the progress line's place
  // (progressPosition) is taken after it.
  void showBanner();

  // Shows the count now and then while the pass runs (on a terminal only).
  void linesDone(std::uint64_t linesCompleted) override;

  // Shows the exact final count and ends the progress line.
  void finishProgress(std::uint64_t linesCompleted);

 private:
  void writeProgress(std::uint64_t linesCompleted);
  void put(std::string_view text);

  int fd_;
  bool screen_;
  bool midLine_ = false;  // the cursor stands after text on the progress line
  std::chrono::steady_clock::time_point lastShown_{};
};

// The least time between two progress updates on a terminal.
inline constexpr std::chrono::milliseconds kProgressInterval{40};

}  // namespace zorvan
