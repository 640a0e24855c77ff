// The console of the benchmarks that drive prompts: keys come from a queue that
// the benchmark fills, the screen is thrown away and tones are counted. A key the
// queue does not hold, or the editor ending, stops the benchmark with status 2.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string_view>

#include "kelmet/io/key_code.h"
#include "kelmet/platform/console.h"

namespace kelmet::bench {

class QueueConsole : public kelmet::Console {
 public:
  // `program` names the benchmark in its messages.
  explicit QueueConsole(const char* program) : program_(program) {}

  std::deque<kelmet::ConsoleEvent> input;
  int tones = 0;

  // Queues a key as the keyboard delivers it: a character, or an extended key's scan code.
  void key(kelmet::KeyCode k) {
    if (k < 0x100)
      input.push_back(kelmet::characterEvent(static_cast<std::uint8_t>(k)));
    else
      input.push_back(kelmet::extendedKeyEvent(static_cast<std::uint8_t>(k >> 8)));
  }
  void type(const char* text) {
    for (; *text != 0; ++text) key(static_cast<std::uint8_t>(*text));
  }

  void showFrame(const kelmet::Frame&) override {}
  void setCursorShape(int, int) override {}
  kelmet::ConsoleEvent readEvent() override {
    if (input.empty()) {
      std::fprintf(stderr, "%s: the prompt asked for a key the script does not hold\n", program_);
      std::exit(2);
    }
    const kelmet::ConsoleEvent event = input.front();
    input.pop_front();
    return event;
  }
  void tone(int, int) override { ++tones; }
  void writeError(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), stderr); }
  [[noreturn]] void endProgram(int status) override {
    std::fprintf(stderr, "%s: the editor ended with status %d\n", program_, status);
    std::exit(2);
  }

 private:
  const char* program_;
};

}  // namespace kelmet::bench
