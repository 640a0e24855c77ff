// Writing the console: escape sequences for clearing and for saving and
// restoring the cursor (progressPosition) on a terminal, plain lines elsewhere.
#include "zorvan/console.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace zorvan {

namespace {
constexpr std::string_view kClear = "\x1b[H\x1b[2J";
constexpr std::string_view kSaveCursor = "\x1b" "7";
constexpr std::string_view kRestoreCursor = "\x1b" "8";
}  // namespace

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

void Console::writeLine(std::string_view text) {
  std::string line;
  if (midLine_) line += '\n';
  midLine_ = false;
  line += text;
  line += '\n';
  put(line);
}

void Console::clearScreen() {
  if (screen_) put(kClear);
}

void Console::showBanner() {
  clearScreen();
  put("Zorvan V 1.0\n\nPlease wait.....\n\n");
  if (screen_) put(kSaveCursor);
  lastShown_ = std::chrono::steady_clock::now();
}

void Console::linesDone(std::uint64_t linesCompleted) {
  if (!screen_) return;
  auto now = std::chrono::steady_clock::now();
  if (now - lastShown_ < kProgressInterval) return;
  lastShown_ = now;
  writeProgress(linesCompleted);
}

void Console::finishProgress(std::uint64_t linesCompleted) {
  writeProgress(linesCompleted);
  put("\n");
  midLine_ = false;
}

void Console::writeProgress(std::uint64_t linesCompleted) {
  std::string text;
  if (screen_) text += kRestoreCursor;
  text += '(';
  text += std::to_string(linesCompleted);
  text += ") lines completed";
  put(text);
  midLine_ = true;
}

}  // namespace zorvan
