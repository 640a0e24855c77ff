// The UTF-8 look of a text: which bytes above 127 count as parts of valid UTF-8
// sequences, and when most of them do.
#include <gtest/gtest.h>

#include <string>

#include "kelmet/files/utf8_look.h"

namespace kelmet::testing {
namespace {

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Utf8Look, CountsTheBytesOfValidSequencesOnly) {
  const struct {
    const char* name;
    std::string text;
    std::int64_t high, inSequences;
    bool mostlyUtf8;
  } cases[] = {
      {"ASCII only", "Name: ____", 0, 0, false},
      {"two, three and four bytes", "\xd0\xa4 \xe2\x95\x94 \xf0\x9f\x98\x80", 9, 9, true},
      {"the highest code point", "\xf4\x8f\xbf\xbf", 4, 4, true},
      {"past U+10FFFF", "\xf4\x90\x80\x80", 4, 0, false},
      {"overlong", "\xc0\x80\xc1\xbf\xe0\x9f\xbf\xf0\x8f\xbf\xbf", 11, 0, false},
      {"surrogates", "\xed\xa0\x80", 3, 0, false},
      {"the last before the surrogates", "\xed\x9f\xbf", 3, 3, true},
      {"a sequence cut by ASCII", "\xe2\x95" "A\xd0\xa4", 4, 2, false},
      {"a new lead byte restarts", "\xe2\xd0\xa4", 3, 2, true},
      {"a continuation byte alone", "\x80\xbf", 2, 0, false},
      {"no sequence goes on past a line's end", "\xd0\r\n\xa4", 2, 0, false},
      {"runs of ASCII between", "abcdefghijklmnop\xd0\xa4qrstuvwxyz0123456789\xd0", 3, 2, true},
      // Code page 866 Cyrillic: "Фамилия: Иванова", "ёЁ", box drawing (of which "═╗"
      // happens to be a valid sequence).
      {"code page 866", "\x94\xa0\xac\xa8\xab\xa8\xef: \x88\xa2\xa0\xad\xae\xa2\xa0\r\n\xf1\xf0 \xc9\xcd\xbb", 19, 2, false},
      // An accident of code page 866 (р followed by а and п) is not most of a text.
      {"a chance sequence in code page 866", "\xe0\xa0\xaf \x94\xa0\xac\xa8\xab", 8, 3, false},
      // Exactly half is not most.
      {"half", "\xd0\xa4\x94\xa0", 4, 2, false},
      {"more than half", "\xd0\xa4\xd0\xa4\x94", 5, 4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fed in two pieces split anywhere, as the file's blocks arrive: a sequence
    // goes on across them.
    const std::span<const std::uint8_t> bytes = bytesOf(c.text);
    for (std::size_t split = 0; split <= bytes.size(); ++split) {
      Utf8Tally tally;
      tally.feed(bytes.first(split));
      tally.feed(bytes.subspan(split));
      EXPECT_EQ(tally.high(), c.high) << split;
      EXPECT_EQ(tally.inSequences(), c.inSequences) << split;
      EXPECT_EQ(tally.mostlyUtf8(), c.mostlyUtf8) << split;
    }
  }
}

// Only the text's beginning is looked at: what follows it changes nothing.
TEST(Utf8Look, LooksAtTheFirstMebibyteOnly) {
  const std::string cp866(static_cast<std::size_t>(Utf8Tally::kLookedAtBytes) - 1, '\x94');
  std::string utf8;
  for (int i = 0; i < 1000; ++i) utf8 += "\xd0\xa4";
  Utf8Tally tally;
  tally.feed(bytesOf(cp866));
  tally.feed(bytesOf(utf8));
  EXPECT_EQ(tally.high(), Utf8Tally::kLookedAtBytes);
  EXPECT_EQ(tally.inSequences(), 0);
  EXPECT_FALSE(tally.mostlyUtf8());

  Utf8Tally other;
  other.feed(bytesOf(utf8));
  other.feed(bytesOf(cp866));
  EXPECT_EQ(other.inSequences(), 2000);
}

}  // namespace
}  // namespace kelmet::testing
