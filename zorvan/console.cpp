// Writing the console: whole lines, and the progress line rewritten with a
// carriage return.
#include "zorvan/console.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace zorvan {

void Console::put(std::string_view text) { writeBytes(text.data(), text.size()); }

void Console::writeBytes(const char* bytes, std::size_t count) {
  // Console output that cannot be written is lost; there is nowhere to report it.
  while (count > 0) {
    ssize_t put = write(fd_, bytes, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    bytes += put;
    count -= static_cast<std::size_t>(put);
  }
}

// The text is built whole and passed to put once. After an unfinished count a line feed goes
// first, so the count stays visible and the message starts on its own line.
void Console::writeLine(std::string_view text) {
  std::string line;
  if (midLine_) line += '\n';
  midLine_ = false;
  line += text;
  line += '\n';
  put(line);
}

void Console::refuse(std::string_view message, std::string_view reason) {
  writeLine(message);
  if (!reason.empty()) writeLine(std::string(kReasonPrefix) + std::string(reason));
}

void Console::showBanner() {
  if (quiet_) return;
  put("Zorvan V 1.0\n\nPlease wait.....\n\n");
  // The banner counts as an update, so the first live count comes at least 40 ms after it.
  lastShown_ = std::chrono::steady_clock::now();
}

void Console::linesDone(std::uint64_t linesCompleted) {
  if (!live_ || quiet_) return;
  auto now = std::chrono::steady_clock::now();
  // Calls that come too soon are dropped, not queued: after an update at 0 ms, those at 15 and 30
  // ms show nothing and one at 40 ms does.
  if (now - lastShown_ < kProgressInterval) return;
  lastShown_ = now;
  writeProgress(linesCompleted);
}

// Skips the live and interval tests, so a console without live progress gets the final count too.
void Console::finishProgress(std::uint64_t linesCompleted) {
  if (quiet_) return;
  writeProgress(linesCompleted);
  put("\n");
  midLine_ = false;
}

void Console::writeProgress(std::uint64_t linesCompleted) {
  std::string text;
  if (midLine_) text += '\r';
  text += '(';
  text += std::to_string(linesCompleted);
  text += ") lines completed";
  put(text);
  midLine_ = true;
}

}  // namespace zorvan
