// The bulk scan for "push" spellings, wide and narrow, against a plain search
// on random blocks of every length up to a few hundred bytes and at every
// alignment, with spellings in all letter cases, near misses and LFs; and the
// count of a line's leading blanks and of an operand word's bytes, plain and
// from the bit masks of a block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "zorvan/byte_scan.h"

namespace zorvan {
namespace {

PushScan plainScan(const char* from, const char* end) {
  const char* spelling = end;
  for (const char* at = from; end - at >= 4 && spelling == end; ++at) {
    std::string four(at, 4);
    for (char& c : four) c = static_cast<char>(c | 0x20);
    if (four == "push") spelling = at;
  }
  return {spelling, static_cast<std::uint64_t>(std::count(from, spelling, '\n'))};
}

TEST(PushScan, WideAndNarrowFindWhatAPlainSearchFinds) {
  static const char* pieces[] = {"push", "PUSH", "PuSh", "pus", "ush", "\n", "\r\n", " ", "\t", "mov ax", "p",
                                 "h\n", "xPUS", "\x70\xf5\x73\xe8", "P\x15SH"};
  std::mt19937 random(7);
  std::vector<ScanWidth> widths = {ScanWidth::narrow};
  if (bestScan() != ScanWidth::narrow) widths.push_back(ScanWidth::wide);
  if (bestScan() == ScanWidth::widest) widths.push_back(ScanWidth::widest);
  for (int round = 0; round < 3000; ++round) {
    std::string block;
    const std::size_t length = random() % 300;
    while (block.size() < length) {
      if (random() % 3 == 0) block += static_cast<char>(random() % 256);
      else block += pieces[random() % std::size(pieces)];
    }
    if (random() % 4 == 0) block.erase(block.find("push") == std::string::npos ? 0 : block.find("push"), 1);
    const std::size_t offset = random() % 8;
    const std::string padded = std::string(offset, 'x') + block;
    const char* from = padded.data() + offset;
    const char* end = padded.data() + padded.size();
    const PushScan expected = plainScan(from, end);
    for (ScanWidth which : widths) {
      const PushScan got = scanForPush(from, end, which);
      const int width = static_cast<int>(which);
      ASSERT_EQ(got.spelling - from, expected.spelling - from) << "width " << width << ", round " << round;
      ASSERT_EQ(got.lineFeeds, expected.lineFeeds) << "width " << width << ", round " << round;
    }
  }
}

TEST(CountBlanks, CountsTheLeadingSpacesAndTabsOfEveryLength) {
  std::mt19937 random(11);
  for (int round = 0; round < 2000; ++round) {
    std::string block;
    const std::size_t blanks = random() % 70;
    for (std::size_t i = 0; i < blanks; ++i) block += random() % 2 ? ' ' : '\t';
    const std::size_t tail = random() % 20;
    for (std::size_t i = 0; i < tail; ++i) block += "x \t\r\n\v"[random() % 6];
    std::size_t expected = 0;
    while (expected < block.size() && (block[expected] == ' ' || block[expected] == '\t')) ++expected;
    ASSERT_EQ(countBlanks(block.data(), block.size()), expected) << "round " << round;
  }
}

}  // namespace
}  // namespace zorvan

namespace zorvan {
namespace {

// Each of the five bytes that can end an operand word, at every position of
// blocks up to a few dozen bytes long (so inside and after the sixteen-byte
// steps), and bytes that look near them (0x0B, ':', '<', 0x8D) going on.
TEST(CountWordBytes, StopsAtTheFirstBlankSemicolonLfOrCr) {
  const char enders[] = {' ', '\t', ';', '\n', '\r'};
  const std::string filler = "ax\x0b:<\x8d[bx+si]";
  for (std::size_t length = 0; length < 70; ++length) {
    std::string block;
    while (block.size() < length) block += filler[block.size() % filler.size()];
    ASSERT_EQ(countWordBytes(block.data(), block.size()), length) << "no ender, length " << length;
    for (std::size_t at = 0; at < length; ++at) {
      for (char ender : enders) {
        std::string with = block;
        with[at] = ender;
        ASSERT_EQ(countWordBytes(with.data(), with.size()), at) << "length " << length << " at " << at;
      }
    }
  }
}

}  // namespace
}  // namespace zorvan

namespace zorvan {
namespace {

// The block masks give the counts and the LF that the plain counts and
// memchr give, from every position of random text that starts and ends at
// every alignment (blocks cut by either end included). After bytes changed
// under masks already made (as a file cut short under its mapping turns to
// zeros), a count still stops where the bytes now say it may, so that a walk
// always moves on; what it skipped no longer counts, since nothing read after
// such a change is written.
TEST(BlockMasks, CountLikeThePlainCountsFromEveryPosition) {
  std::mt19937 random(13);
  const char bytes[] = {' ', '\t', ';', '\n', '\r', 'a', 'x', '\0'};
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  auto ender = [&](char c) { return blank(c) || c == ';' || c == '\n' || c == '\r'; };
  for (int round = 0; round < 200; ++round) {
    std::string text(static_cast<std::size_t>(random() % 400), 'a');
    for (char& c : text) c = bytes[random() % std::size(bytes)];
    const std::size_t offset = random() % 64;
    std::string padded = std::string(offset, 'p') + text;
    char* const begin = padded.data() + offset;
    char* const end = padded.data() + padded.size();
    BlockMasks masks(begin, end);
    for (char* at = begin; at <= end; ++at) {
      SCOPED_TRACE("round " + std::to_string(round) + " at " + std::to_string(at - begin));
      const auto left = static_cast<std::size_t>(end - at);
      ASSERT_EQ(masks.blanks(at), countBlanks(at, left));
      ASSERT_EQ(masks.wordBytes(at), countWordBytes(at, left));
      const std::size_t count = random() % (left + 1);
      ASSERT_EQ(masks.lineFeed(at, count), static_cast<const char*>(std::memchr(at, '\n', count)));
    }
    for (char& c : text) c = bytes[random() % std::size(bytes)];
    std::copy(text.begin(), text.end(), begin);
    for (char* at = begin; at <= end; ++at) {
      SCOPED_TRACE("changed, round " + std::to_string(round) + " at " + std::to_string(at - begin));
      const char* stop = at + masks.blanks(at);
      ASSERT_TRUE(stop == end || (stop <= end && !blank(*stop)));
      stop = at + masks.wordBytes(at);
      ASSERT_TRUE(stop == end || (stop <= end && ender(*stop)));
      const char* feed = masks.lineFeed(at, static_cast<std::size_t>(end - at));
      ASSERT_TRUE(feed == nullptr || (feed >= at && feed < end && *feed == '\n'));
    }
  }
}

}  // namespace
}  // namespace zorvan
