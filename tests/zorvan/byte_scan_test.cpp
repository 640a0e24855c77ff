// The bulk scan for "push" spellings, wide and narrow, against a plain search
// on random blocks of every length up to a few hundred bytes and at every
// alignment, with spellings in all letter cases, near misses and LFs; and the
// count of a line's leading blanks and of an operand word's bytes.
#include <gtest/gtest.h>

#include <algorithm>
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
