// A character that typing, F5 or a paste pushes out of a field that keeps its
// width is lost: the field keeps its width, and the editor beeps once for the key
// or the paste, unless what fell out was a space.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelmet/document/editor_state.h"
#include "kelmet/io/key_code.h"
#include "tests/support/editor_harness.h"

namespace kelmet::testing {
namespace {

// "Name:" and a bounded field of five cells holding `field`, then " Age:" and an
// open field at the line's end. The editor starts on the bounded field's first cell.
std::vector<FormLine> formWith(const std::string& field) {
  return {{"Name:" + field + " Age:__", "33333111113333300", 0}};
}

TEST(PushedOutOfAField, BeepsOncePerKeyOrPasteWhenACharacterOtherThanASpaceIsLost) {
  struct {
    const char* name;
    std::string field;
    std::vector<KeyCode> keys;
    std::string typed;  // code page 866, typed after the keys
    std::string pasted;  // UTF-8, pasted after that
    std::string line;
    int column;
    int tones;
  } cases[] = {
      {"typing into a full field's middle", "abcde", {keys::kRight}, "x", "", "Name:axbcd Age:__", 7, 1},
      {"two keys, two beeps", "abcde", {keys::kRight}, "xy", "", "Name:axybc Age:__", 8, 2},
      {"F5 into a full field", "abcde", {keys::kF5}, "", "", std::string("Name:\0abcd Age:__", 17), 6, 1},
      {"typing on a full field's last cell", "abcde", {keys::kRight, keys::kRight, keys::kRight, keys::kRight},
       "x", "", "Name:abcdx Age:__", 15, 1},
      {"only a space falls out", "abc  ", {keys::kRight}, "x", "", "Name:axbc  Age:__", 7, 0},
      {"overwriting loses nothing", "abcde", {keys::kIns}, "x", "", "Name:xbcde Age:__", 6, 0},
      {"pasting the cut buffer", "abcde", {keys::kShiftRight, keys::kShiftRight, keys::kCtrlIns, keys::kShiftIns},
       "", "", "Name:ababc Age:__", 5, 1},
      {"a bracketed paste", "abcde", {}, "", "xyz", "Name:xyzab Age:__", 8, 1},
      {"a bracketed paste of spaces", "ab   ", {}, "", "  ", "Name:  ab  Age:__", 7, 0},
      {"layout mode types into the field too", "abcde", {keys::kF6, keys::kRight}, "x", "", "Name:axbcd Age:__", 7, 1},
      {"a layout mode paste of the cut buffer grows the line", "abcde",
       {keys::kF6, keys::kShiftRight, keys::kShiftRight, keys::kCtrlIns, keys::kShiftIns}, "", "", "Name:ababcde Age:__", 5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorHarness h;
    h.writeForm(formWith(c.field));
    ASSERT_FALSE(h.start());
    for (KeyCode key : c.keys) h.console.press(key);
    h.console.type(c.typed);
    if (!c.pasted.empty()) h.console.paste(c.pasted);
    EXPECT_FALSE(h.resume());
    EXPECT_EQ(readForm(h.state)[0].text, c.line);
    EXPECT_EQ(h.state.document.cursorColumn, c.column);
    EXPECT_EQ(h.console.tones, c.tones);
  }
}

// The sample's birth year has four cells and a label behind it up to the line's
// end: a fifth character replaces the fourth, with one beep for the key (the
// cursor cannot move on, and the 0 is lost), and undo brings the 0 back.
TEST(PushedOutOfAField, TheSamplesBirthYear) {
  EditorHarness h;
  h.writeSample();
  ASSERT_FALSE(h.start(std::string("anketa.txt")));
  h.console.press({keys::kDown, keys::kDown, keys::kTab, keys::kTab});
  h.console.type("1980");
  ASSERT_FALSE(h.resume());
  EXPECT_EQ(h.console.rowText(7).substr(21, 7), cp866("1980 г."));
  const int tones = h.console.tones;  // the last cell: the cursor stays, with a beep
  h.console.press({keys::kLeft, keys::kRight});  // so that the ж is a change of its own
  h.console.type(cp866("ж"));
  ASSERT_FALSE(h.resume());
  EXPECT_EQ(h.console.rowText(7).substr(21, 7), cp866("198ж г."));
  EXPECT_EQ(h.console.tones, tones + 1);
  h.console.press(keys::kAltBackspace);
  ASSERT_FALSE(h.resume());
  EXPECT_EQ(h.console.rowText(7).substr(21, 7), cp866("1980 г."));
}

}  // namespace
}  // namespace kelmet::testing
