// The UTF-8 look of a text: which bytes above 127 count as parts of valid UTF-8
// sequences, and when most of them do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelmet/files/utf8_look.h"

namespace kelmet::testing {
namespace {

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Utf8Look, CountsTheBytesOfValidSequencesOnly) {
  const struct {
    const char* name;
    std::vector<std::string> lines;
    std::int64_t high, inSequences;
    bool mostlyUtf8;
  } cases[] = {
      {"ASCII only", {"Name: ____"}, 0, 0, false},
      {"two, three and four bytes", {"\xd0\xa4 \xe2\x95\x94 \xf0\x9f\x98\x80"}, 9, 9, true},
      {"the highest code point", {"\xf4\x8f\xbf\xbf"}, 4, 4, true},
      {"past U+10FFFF", {"\xf4\x90\x80\x80"}, 4, 0, false},
      {"overlong", {"\xc0\x80\xc1\xbf\xe0\x9f\xbf\xf0\x8f\xbf\xbf"}, 11, 0, false},
      {"surrogates", {"\xed\xa0\x80"}, 3, 0, false},
      {"the last before the surrogates", {"\xed\x9f\xbf"}, 3, 3, true},
      {"a sequence cut by ASCII", {"\xe2\x95" "A\xd0\xa4"}, 4, 2, false},
      {"a new lead byte restarts", {"\xe2\xd0\xa4"}, 3, 2, true},
      {"a continuation byte alone", {"\x80\xbf"}, 2, 0, false},
      {"no sequence goes on past a line's end", {"\xd0", "\xa4"}, 2, 0, false},
      // Code page 866 Cyrillic: "Фамилия: Иванова", "ёЁ", box drawing (of which "═╗"
      // happens to be a valid sequence).
      {"code page 866", {"\x94\xa0\xac\xa8\xab\xa8\xef: \x88\xa2\xa0\xad\xae\xa2\xa0", "\xf1\xf0 \xc9\xcd\xbb"}, 19, 2, false},
      // An accident of code page 866 (р followed by а and п) is not most of a text.
      {"a chance sequence in code page 866", {"\xe0\xa0\xaf \x94\xa0\xac\xa8\xab"}, 8, 3, false},
      // Exactly half is not most.
      {"half", {"\xd0\xa4\x94\xa0"}, 4, 2, false},
      {"more than half", {"\xd0\xa4\xd0\xa4\x94"}, 5, 4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Utf8Tally tally;
    for (const std::string& line : c.lines) {
      // Fed in two pieces, as a line's chunks arrive: a sequence goes on across them.
      const std::span<const std::uint8_t> bytes = bytesOf(line);
      tally.feed(bytes.first(bytes.size() / 2));
      tally.feed(bytes.subspan(bytes.size() / 2));
      tally.endLine();
    }
    EXPECT_EQ(tally.high(), c.high);
    EXPECT_EQ(tally.inSequences(), c.inSequences);
    EXPECT_EQ(tally.mostlyUtf8(), c.mostlyUtf8);
  }
}

}  // namespace
}  // namespace kelmet::testing
