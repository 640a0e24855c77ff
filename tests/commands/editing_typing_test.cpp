// Typing and F5 through the whole editor: keys queued on the scripted console, the
// form, the cursor, the beeps and the window's first row checked afterwards. Also
// the editing keys once through the key map, checked on the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelmet/io/key_code.h"
#include "tests/support/editor_harness.h"
#include "tests/support/invariants.h"

namespace kelmet::testing {
namespace {

struct TypingCase {
  std::string name;
  FormLine line;
  std::vector<KeyCode> keys;
  FormLine after;
  std::int32_t endColumn;
  int beeps;
};

void PrintTo(const TypingCase& c, std::ostream* out) { *out << c.name; }

// "ab:" label, bounded field "wxyz", "!!" label closing the line.
const FormLine kBounded{"ab:wxyz!!", "333111122", 2};
// "Ab:" label, field open to the line's end.
const FormLine kOpen{"Ab:xyz", "333000", 0};

const TypingCase kCases[] = {
    {"InsertIntoBoundedFieldDropsItsLastCharacter", kBounded, {'Q'}, {"ab:Qwxy!!", "333111122", 2}, 4, 0},
    {"InsertInsideBoundedField", kBounded, {keys::kRight, 'Q', 'R'}, {"ab:wQRx!!", "333111122", 2}, 6, 0},
    {"OverwriteBoundedField", kBounded, {keys::kIns, 'Q'}, {"ab:Qxyz!!", "333111122", 2}, 4, 0},
    // On the field's last cell the character replaces it; Right then finds only
    // header positions and is refused: the cursor stays on that cell.
    {"InsertOnLastFieldCellStaysThere", kBounded, {keys::kEnd, 'Q'}, {"ab:wxyQ!!", "333111122", 2}, 6, 1},
    {"InsertIntoOpenFieldGrowsLine", kOpen, {'Q'}, {"Ab:Qxyz", "3330000", 0}, 4, 0},
    {"OverwriteOpenField", kOpen, {keys::kIns, 'Q', 'R'}, {"Ab:QRz", "333000", 0}, 5, 0},
    {"OverwriteAtLineEndAppends", kOpen, {keys::kIns, keys::kEnd, 'Q'}, {"Ab:xyzQ", "3330000", 0}, 7, 0},
    {"TypePastLineEndPadsWithSpaces", kOpen, {keys::kEnd, keys::kRight, keys::kRight, 'Q'},
     {"Ab:xyz  Q", "333000000", 0}, 9, 0},
    {"F5TypesCharacterZero", kOpen, {keys::kF5}, {std::string("Ab:\0xyz", 7), "3330000", 0}, 4, 0},
    {"ShiftedLetterTypesItsCharacter", kOpen, {0x141}, {"Ab:Axyz", "3330000", 0}, 4, 0},
    {"ShiftEnterTypesCarriageReturn", kOpen, {0x10D}, {"Ab:\rxyz", "3330000", 0}, 4, 0},
    {"CyrillicLetterTypesItsCode", kOpen, {0xA0}, {"Ab:\xA0xyz", "3330000", 0}, 4, 0},
    {"UnboundControlCharacterTypes", kOpen, {0x01}, {"Ab:\x01xyz", "3330000", 0}, 4, 0},
    {"UnboundExtendedKeyIsIgnored", kOpen, {keys::kF1, keys::kF10}, kOpen, 3, 0},
    // Editing keys through the key map.
    {"DelClosesBoundedFieldUp", kBounded, {keys::kDel}, {"ab:xyz !!", "333111122", 2}, 3, 0},
    {"BackspaceAfterTyping", kOpen, {'Q', 'R', keys::kBackspace}, {"Ab:Qxyz", "3330000", 0}, 4, 0},
};

class Typing : public ::testing::TestWithParam<TypingCase> {};

TEST_P(Typing, ThroughTheKeyMap) {
  const TypingCase& c = GetParam();
  EditorHarness h;
  h.writeForm({c.line});
  for (KeyCode key : c.keys) h.console.press(key);
  ASSERT_FALSE(h.start().has_value());
  EXPECT_EQ(readForm(h.state)[0], c.after);
  EXPECT_EQ(h.state.cursorLine, 1);
  EXPECT_EQ(h.state.cursorColumn, c.endColumn);
  EXPECT_EQ(h.console.tones, c.beeps);
  EXPECT_TRUE(checkInvariants(h.state));
  // The window's first row shows the line as it now stands, and the cursor.
  EXPECT_EQ(h.console.rowText(2).substr(0, c.after.text.size()), c.after.text);
  EXPECT_EQ(h.console.cursorColumn, c.endColumn + 1);
  EXPECT_EQ(h.console.cursorRow, 2);
}

INSTANTIATE_TEST_SUITE_P(Keys, Typing, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TypingCase>& info) { return info.param.name; });

// A form filled field to field: Tab between the fields of a line, Enter to the
// next line's first field past a line of headers, then saved with Esc, F2.
TEST(Filling, FieldToFieldWithTabAndEnter) {
  EditorHarness h;
  h.writeForm({{"Name:____ Age:___|", "333331111333331112", 2},
               {"== header ==", "222222222222", 2},
               {"City:", "33333", 0}});
  h.console.type("Iv");
  h.console.press(keys::kTab);
  h.console.type("42");
  h.console.press(keys::kEnter);
  h.console.type("Omsk");
  h.console.press({keys::kEsc, keys::kF2});
  EXPECT_EQ(h.start(), 0);
  EXPECT_EQ(readFile(h.textPath), std::string("Name:Iv__ Age:42_|\r\n== header ==\r\nCity:Omsk"));
  EXPECT_EQ(readForm(h.state)[0].attrs, "333331111333331112");
  EXPECT_EQ(readForm(h.state)[2].attrs, "333330000");
  EXPECT_EQ(h.console.tones, 0);
}

// Filling a bounded field to its last cell moves on to the next field by itself.
TEST(Filling, FullFieldMovesOnToTheNextField) {
  EditorHarness h;
  h.writeForm({{"Name:____ Age:___|", "333331111333331112", 2}});
  h.console.type("Ivan4");
  ASSERT_FALSE(h.start().has_value());
  EXPECT_EQ(readForm(h.state)[0].text, "Name:Ivan Age:4__|");
  EXPECT_EQ(h.state.cursorColumn, 15);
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
  EXPECT_EQ(h.state.cursorLine, 2);
  EXPECT_EQ(h.state.cursorColumn, 4);
  EXPECT_TRUE(checkInvariants(h.state));
  EXPECT_EQ(h.console.rowText(3).substr(0, 4), "next");
}

}  // namespace
}  // namespace kelmet::testing
