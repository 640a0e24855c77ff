// Edits that would take the form's counters past their range (made small here
// through state.document.counterLimit, so that no test needs gigabytes) are refused with
// the beep and change nothing: typing, F5, Enter in layout mode, paste, replace.
#include <gtest/gtest.h>

#include "kelmet/io/key_code.h"
#include "tests/support/editor_harness.h"

namespace kelmet::testing {
namespace {

struct LimitCase {
  const char* name;
  std::vector<KeyCode> keys;     // pressed on the form "abcd" of four cells
  std::int64_t limit;            // the counters' ceiling
  int tones;                     // beeps: the refused edits
  std::string text;              // the form afterwards
  friend void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }
};

class CounterLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(CounterLimit, AnEditPastTheLimitIsRefusedWithTheBeep) {
  const LimitCase& c = GetParam();
  EditorHarness h;
  h.writeForm({{"abcd", "0000", 0}});
  h.state.document.counterLimit = c.limit;
  ASSERT_FALSE(h.start());
  for (const KeyCode key : c.keys) h.console.press(key);
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(h.console.tones, c.tones);
  EXPECT_EQ(formText(readForm(h.state)), c.text);
  EXPECT_LE(h.state.document.charCount, c.limit);
  EXPECT_EQ(h.state.document.charCount, static_cast<std::int32_t>(c.text.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Edits, CounterLimit,
    ::testing::Values(
        LimitCase{"TypingUpToTheLimit", {'x', 'y'}, 6, 0, "xyabcd"},
        LimitCase{"TypingPastTheLimit", {'x', 'y', 'z'}, 5, 2, "xabcd"},
        LimitCase{"F5PastTheLimit", {keys::kF5}, 4, 1, "abcd"},
        LimitCase{"OverwriteAtTheLimitStillWorks", {keys::kIns, 'x'}, 4, 0, "xbcd"},
        LimitCase{"EnterInLayoutModeNeedsTwoBytes", {keys::kF6, keys::kEnter}, 5, 1, "abcd"},
        LimitCase{"EnterInLayoutModeWithRoom", {keys::kF6, keys::kEnter}, 6, 0, "\r\nabcd"},
        LimitCase{"PasteOfACopyPastTheLimit",
                  {keys::kShiftRight, keys::kShiftRight, keys::kCtrlIns, keys::kShiftIns}, 5, 1, "abcd"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelmet::testing
