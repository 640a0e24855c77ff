// In-memory streams for running the merging pass in-process, and a plain
// reference merge that follows the pass's rules step by step over a whole
// buffer, repositioning by index, to check the streaming pass against.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "zorvan/byte_streams.h"
#include "zorvan/merging_pass.h"

namespace zorvan::testing {

// Large-input tests shrink by this factor under the sanitizers, which make every
// byte many times dearer; the cases they reach stay the same.
#ifdef KELMET_SANITIZED
inline constexpr std::size_t kShrink = 16;
#else
inline constexpr std::size_t kShrink = 1;
#endif

// A buffer as input, delivered at most `chunk` bytes per read; it can be read
// again at a position only when `seekable`, and offers itself whole, as a
// mapped file does, only when `whole`. The bytes lie in a block of their own
// size, so that the sanitizers catch any read past the input's end.
class MemoryInput final : public InputStream {
 public:
  MemoryInput(const std::string& bytes, bool seekable, std::size_t chunk = SIZE_MAX, bool whole = false)
      : bytes_(new char[bytes.size()]), size_(bytes.size()), seekable_(seekable), chunk_(chunk), whole_(whole) {
    std::memcpy(bytes_.get(), bytes.data(), size_);
  }
  long readSome(char* into, std::size_t size) override {
    std::size_t count = std::min({size, chunk_, size_ - position_});
    std::memcpy(into, bytes_.get() + position_, count);
    position_ += count;
    return static_cast<long>(count);
  }
  bool canReadAt() const override { return seekable_; }
  bool readAt(std::uint64_t position, char* into, std::size_t size) override {
    if (!seekable_ || position + size > size_) return false;
    std::memcpy(into, bytes_.get() + position, size);
    return true;
  }
  std::string_view wholeInput() override { return whole_ ? std::string_view(bytes_.get(), size_) : std::string_view(); }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_;
  std::size_t position_ = 0;
  bool seekable_;
  std::size_t chunk_;
  bool whole_;
};

class StringOutput final : public OutputSink {
 public:
  bool writeAll(const char* from, std::size_t size) override {
    bytes.append(from, size);
    return true;
  }
  std::string bytes;
};

// The ways the tests run the pass: the whole input in memory (a mapped file),
// seekable or not, large buffers or tiny ones that put every buffer edge
// inside the cases, and buffers just large enough for the block copy of lines
// outside groups to meet their edges too; the pass over a whole input cut
// into tiny stretches, and into stretches of a few hundred bytes, where a line
// taken in one step meets the stretch's end and the buffer's; the whole input
// merged by the calling thread with a small buffer; and the whole input at
// each scan width the processor has.
struct PassVariant {
  const char* name;
  bool seekable;
  std::size_t chunk;
  PassLimits limits;
  bool whole = false;
};

inline const PassVariant kVariants[] = {
    {"mapped", true, SIZE_MAX, {}, true},
    {"file", true, SIZE_MAX, {}},
    {"pipe", false, SIZE_MAX, {}},
    {"file-tiny-buffers", true, 7, {16, 16, 16}},
    {"pipe-tiny-buffers", false, 3, {16, 16, 16}},
    {"pipe-medium-buffers", false, 37, {100, 64, 16}},
    // The whole input shared out in stretches of a few bytes among workers:
    // every stretch edge and buffer edge falls inside the cases.
    {"mapped-shared-tiny-stretches", true, SIZE_MAX, {.stretch = 5, .workers = 3}, true},
    {"mapped-one-worker-tiny-stretches", true, SIZE_MAX, {.stretch = 11, .workers = 1}, true},
    {"mapped-shared-stretches", true, SIZE_MAX, {.stretch = 64, .workers = 2}, true},
    {"mapped-one-worker-stretches", true, SIZE_MAX, {.stretch = 300, .workers = 1}, true},
    {"mapped-shared-stretches-narrow", true, SIZE_MAX, {.stretch = 300, .workers = 2, .scan = ScanWidth::narrow}, true},
    // The calling thread alone merges the whole input as one stretch, its
    // buffer as small as a stretch of a few hundred bytes has.
    {"mapped-alone-small-buffer", true, SIZE_MAX, {.stretch = 300, .workers = 0}, true},
    {"mapped-narrow", true, SIZE_MAX, {.scan = ScanWidth::narrow}, true},
    {"mapped-wide", true, SIZE_MAX, {.scan = ScanWidth::wide}, true},
};

struct PassRun {
  std::string output;
  std::uint64_t lines = 0;
  PassOutcome outcome = PassOutcome::merged;
};

inline PassRun runPass(const std::string& input, const PassVariant& variant) {
  MemoryInput in(input, variant.seekable, variant.chunk, variant.whole);
  StringOutput out;
  PassRun run;
  run.outcome = runMergingPass(in, out, run.lines, nullptr, variant.limits);
  run.output = std::move(out.bytes);
  return run;
}

// The rules, literally: read a byte at a time, reposition by index.
inline std::string referenceMerge(const std::string& in, std::uint64_t& lines) {
  std::size_t pos = 0;
  int byte = -1;
  bool ended = false;
  auto read = [&] {
    ended = pos >= in.size();
    if (!ended) byte = static_cast<unsigned char>(in[pos++]);
  };
  auto blank = [&] { return !ended && (byte == ' ' || byte == '\t'); };
  auto atLineEnd = [&] {
    return !ended && (byte == '\n' || (byte == '\r' && pos < in.size() && in[pos] == '\n'));
  };
  std::string out, comments, groupEnd;
  bool group = false;
  for (;;) {
    std::size_t lineStart = pos;
    do read();
    while (blank());
    std::size_t wordStart = ended ? pos : pos - 1;
    std::string window;
    if (!ended) {
      window += static_cast<char>(byte);
      if (byte != '\n') {
        for (int i = 0; i < 4; ++i) {
          read();
          if (ended) break;
          window += static_cast<char>(byte);
        }
      }
    }
    bool follows = false;
    if (window.size() == 5) {
      read();
      follows = !ended;
    }
    bool push = window.size() == 5 &&
                (window == "push " || window == "PUSH " || window == "push\t" || (window == "PUSH\t" && follows));
    if (!push) {
      if (group) {
        out += groupEnd + comments;
        comments.clear();
      }
      pos = lineStart;
      for (;;) {
        read();
        if (ended) break;
        out += static_cast<char>(byte);
        if (byte == '\n') break;
      }
      group = false;
      ++lines;
      if (ended) break;
      continue;
    }
    if (!group) {
      out += in.substr(lineStart, wordStart - lineStart) + window;
      pos = wordStart + 5;
      read();
      while (blank()) {
        out += static_cast<char>(byte);
        read();
      }
    } else {
      out += ' ';
      while (blank()) read();
    }
    for (;;) {
      while (!ended && !blank() && byte != ';' && !atLineEnd()) {
        out += static_cast<char>(byte);
        read();
      }
      while (blank()) read();
      if (!ended && byte != ';' && !atLineEnd()) {
        out += ' ';
        continue;
      }
      break;
    }
    std::string end;
    if (!ended && byte == ';') {
      std::string comment = ";";
      for (;;) {
        read();
        if (ended) break;
        comment += static_cast<char>(byte);
        if (byte == '\n') break;
      }
      if (comments.size() + comment.size() <= kCommentBufferSize) comments += comment;
      if (!ended) end = comment.size() >= 2 && comment[comment.size() - 2] == '\r' ? "\r\n" : "\n";
    } else if (!ended) {
      if (byte == '\r') {
        read();
        end = "\r\n";
      } else {
        end = "\n";
      }
    }
    group = true;
    groupEnd = end;
    ++lines;
    if (end.empty()) break;
  }
  return out + comments;
}

}  // namespace zorvan::testing
