// Typing and F5 through the whole editor: keys queued on the scripted console, the
// form, the cursor, the beeps and the window's first row checked afterwards. Also
// the editing keys once through the key map, checked on the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelmet/io/key_code.h"
#include "tests/support/editor_harness.h"
#include "tests/support/invariants.h"
#include "tests/support/key_case.h"

namespace kelmet::testing {
namespace {

// "ab:" label, bounded field "wxyz", "!!" label closing the line.
const FormLine kBounded{"ab:wxyz!!", "333111122", 2};
// "Ab:" label, field open to the line's end.
const FormLine kOpen{"Ab:xyz", "333000", 0};

const KeyCase kCases[] = {
    // The character pushed out of the full field is lost, with a beep per key.
    {"InsertIntoBoundedFieldDropsItsLastCharacter", {kBounded}, false, {1, 3}, {'Q'}, {{"ab:Qwxy!!", "333111122", 2}},
     {1, 4}, 1},
    {"InsertInsideBoundedField", {kBounded}, false, {1, 3}, {keys::kRight, 'Q', 'R'}, {{"ab:wQRx!!", "333111122", 2}},
     {1, 6}, 2},
    {"OverwriteBoundedField", {kBounded}, false, {1, 3}, {keys::kIns, 'Q'}, {{"ab:Qxyz!!", "333111122", 2}}, {1, 4}, 0},
    // On the field's last cell the character replaces it; Right then finds only
    // header positions and is refused: the cursor stays on that cell (one beep
    // for the key, which also lost the z).
    {"InsertOnLastFieldCellStaysThere", {kBounded}, false, {1, 3}, {keys::kEnd, 'Q'}, {{"ab:wxyQ!!", "333111122", 2}},
     {1, 6}, 1},
    {"InsertIntoOpenFieldGrowsLine", {kOpen}, false, {1, 3}, {'Q'}, {{"Ab:Qxyz", "3330000", 0}}, {1, 4}, 0},
    {"OverwriteOpenField", {kOpen}, false, {1, 3}, {keys::kIns, 'Q', 'R'}, {{"Ab:QRz", "333000", 0}}, {1, 5}, 0},
    {"OverwriteAtLineEndAppends", {kOpen}, false, {1, 3}, {keys::kIns, keys::kEnd, 'Q'}, {{"Ab:xyzQ", "3330000", 0}},
     {1, 7}, 0},
    {"TypePastLineEndPadsWithSpaces", {kOpen}, false, {1, 3}, {keys::kEnd, keys::kRight, keys::kRight, 'Q'},
     {{"Ab:xyz  Q", "333000000", 0}}, {1, 9}, 0},
    {"F5TypesCharacterZero", {kOpen}, false, {1, 3}, {keys::kF5}, {{std::string("Ab:\0xyz", 7), "3330000", 0}}, {1, 4},
     0},
    {"ShiftedLetterTypesItsCharacter", {kOpen}, false, {1, 3}, {0x141}, {{"Ab:Axyz", "3330000", 0}}, {1, 4}, 0},
    {"ShiftEnterTypesCarriageReturn", {kOpen}, false, {1, 3}, {0x10D}, {{"Ab:\rxyz", "3330000", 0}}, {1, 4}, 0},
    {"CyrillicLetterTypesItsCode", {kOpen}, false, {1, 3}, {0xA0}, {{"Ab:\xA0xyz", "3330000", 0}}, {1, 4}, 0},
    {"UnboundControlCharacterTypes", {kOpen}, false, {1, 3}, {0x01}, {{"Ab:\x01xyz", "3330000", 0}}, {1, 4}, 0},
    {"UnboundExtendedKeyIsIgnored", {kOpen}, false, {1, 3}, {keys::kF1, keys::kF10}, {}, {1, 3}, 0},
    // Editing keys through the key map.
    {"DelClosesBoundedFieldUp", {kBounded}, false, {1, 3}, {keys::kDel}, {{"ab:xyz !!", "333111122", 2}}, {1, 3}, 0},
    {"BackspaceAfterTyping", {kOpen}, false, {1, 3}, {'Q', 'R', keys::kBackspace}, {{"Ab:Qxyz", "3330000", 0}}, {1, 4},
     0},
};

class Typing : public ::testing::TestWithParam<KeyCase> {};

TEST_P(Typing, ThroughTheKeyMap) {
  const KeyCase& c = GetParam();
  EditorHarness h;
  runKeyCaseInEditor(h, c);
  // The window's first row shows the line as it now stands, and the cursor.
  const std::string text = formAfter(c)[0].text;
  EXPECT_EQ(h.console.rowText(2).substr(0, text.size()), text);
  EXPECT_EQ(h.console.cursorColumn.value(), c.cursorAfter.second.value() + 1);
  EXPECT_EQ(h.console.cursorRow, 2);
}

INSTANTIATE_TEST_SUITE_P(Keys, Typing, ::testing::ValuesIn(kCases), keyCaseName);

// A form filled field to field: Tab between the fields of a line, Enter to the
// next line's first field past a line of headers, then saved with Esc, F2.
TEST(Filling, FieldToFieldWithTabAndEnter) {
  EditorHarness h;
  h.writeForm({{"Name:     Age:   |", "333331111333331112", 2},
               {"== header ==", "222222222222", 2},
               {"City:", "33333", 0}});
  h.console.type("Iv");
  h.console.press(keys::kTab);
  h.console.type("42");
  h.console.press(keys::kEnter);
  h.console.type("Omsk");
  h.console.press({keys::kEsc, keys::kF2});
  EXPECT_EQ(h.start(), 0);
  EXPECT_EQ(readFile(h.textPath), std::string("Name:Iv   Age:42 |\r\n== header ==\r\nCity:Omsk"));
  EXPECT_EQ(readForm(h.state)[0].attrs, "333331111333331112");
  EXPECT_EQ(readForm(h.state)[2].attrs, "333330000");
  EXPECT_EQ(h.console.tones, 0);
}

// Filling a bounded field to its last cell moves on to the next field by itself.
TEST(Filling, FullFieldMovesOnToTheNextField) {
  EditorHarness h;
  h.writeForm({{"Name:     Age:   |", "333331111333331112", 2}});
  h.console.type("Ivan4");
  ASSERT_FALSE(h.start().has_value());
  EXPECT_EQ(readForm(h.state)[0].text, "Name:Ivan Age:4  |");
  EXPECT_EQ(h.state.document.cursorColumn, 15);
  EXPECT_EQ(h.console.tones, 0);
}

// Layout mode from the key map: a label and a field made with F7 and F8, the line
// split with Enter.
TEST(Layout, LineLaidOutWithF6F7F8AndSplit) {
  EditorHarness h;
  h.writeForm({{"Name Phone", "0000000000", 0}});
  h.console.press(keys::kF6);
  // Select "Name " and mark it as a header.
  for (int i = 0; i < 5; ++i) h.console.press(keys::kShiftRight);
  h.console.press(keys::kF7);
  h.console.press(keys::kEnd);
  h.console.press(keys::kEnter);
  h.console.type("next");
  ASSERT_FALSE(h.start().has_value());
  const auto lines = readForm(h.state);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (FormLine{"Name Phone", "3333300000", 0}));
  EXPECT_EQ(lines[1].text, "next");
  EXPECT_EQ(h.state.document.cursorLine, 2);
  EXPECT_EQ(h.state.document.cursorColumn, 4);
  EXPECT_TRUE(checkInvariants(h.state));
  EXPECT_EQ(h.console.rowText(3).substr(0, 4), "next");
}

}  // namespace
}  // namespace kelmet::testing
