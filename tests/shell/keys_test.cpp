// The Shift rule of key reading, the typing rule for keys outside the map, the
// insert/overwrite toggle, and which Shift keys select.
#include <gtest/gtest.h>

#include "kelmet/document/editor_state.h"
#include "kelmet/io/key_code.h"
#include "kelmet/shell/key_map.h"
#include "kelmet/io/keyboard.h"
#include "kelmet/platform/terminal_console.h"
#include "tests/support/editor_harness.h"

namespace kelmet::testing {
namespace {

// A key as the terminal backend decodes it (character or scan code, and the PC
// shift-state bits), through the console's event, into readKey.
struct ReadCase {
  std::uint8_t character;
  std::uint8_t scanCode;
  std::uint8_t shiftState;
  KeyCode key;
  std::uint8_t lastChar;
};

TEST(ShiftRule, KeyCodesFromDecodedKeys) {
  const std::vector<ReadCase> cases = {
      {'a', 0, 0, 0x0061, 'a'},
      {'A', 0, 0x01, 0x0141, 'A'},     // right Shift
      {'A', 0, 0x02, 0x0141, 'A'},     // left Shift
      {'a', 0, 0x04, 0x0061, 'a'},     // Ctrl and the other bits are not looked at
      {'a', 0, 0xFC, 0x0061, 'a'},
      {0xA0, 0, 0x03, 0x01A0, 0xA0},   // a Cyrillic letter with Shift
      {13, 0, 0x01, 0x010D, 13},       // Shift + Enter
      {0, 0x4B, 0x01, 0x4B00, 0},      // an extended key never carries Shift
      {0, 0x3F, 0, 0x3F00, 0},
  };
  for (const ReadCase& c : cases) {
    ScriptedConsole console;
    EditorState state;
    state.session.console = &console;
    KeyEvent decoded;
    decoded.character = c.character;
    decoded.scanCode = c.scanCode;
    decoded.shiftState = c.shiftState;
    console.input.push_back(consoleEventOf(decoded));
    EXPECT_EQ(readKey(state), c.key);
    EXPECT_EQ(state.session.lastChar, c.lastChar);
    EXPECT_TRUE(console.input.empty());
  }
}

// "Name:" header, a bounded field of five, "Age:" header, an open field at the end.
const std::vector<FormLine> kForm = {{"Name:_____Age:___", "33333111113333000", 0}};

struct TypeCase {
  const char* name;
  KeyCode key;
  char typed;
  friend void PrintTo(const TypeCase& c, std::ostream* out) { *out << c.name; }
};

class TypingRule : public ::testing::TestWithParam<TypeCase> {};

// Typed into the bounded field in insert mode: the field's last character drops
// out with the beep, the cursor moves right, the form is marked modified.
TEST_P(TypingRule, TypesTheCharacterOfTheKey) {
  const TypeCase& c = GetParam();
  EditorHarness h;
  h.writeForm(kForm);
  h.console.press(c.key);
  EXPECT_FALSE(h.start());
  std::string expected = "Name:_____Age:___";
  expected.insert(5, 1, c.typed);
  expected.erase(10, 1);
  EXPECT_EQ(readForm(h.state)[0].text, expected);
  EXPECT_EQ(h.state.document.cursorColumn, 6);
  EXPECT_TRUE(h.state.document.modified);
  EXPECT_EQ(h.console.at(6, 2).character, static_cast<std::uint8_t>(c.typed));
  EXPECT_EQ(h.console.tones, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TypingRule,
    ::testing::Values(TypeCase{"Letter", 'a', 'a'}, TypeCase{"ShiftedCapital", 0x141, 'A'},
                      TypeCase{"Cyrillic", 0xAF, '\xAF'}, TypeCase{"ShiftedCyrillic", 0x18F, '\x8F'},
                      TypeCase{"ShiftEnter", 0x10D, '\r'}, TypeCase{"ShiftBackspace", 0x108, '\b'},
                      TypeCase{"ShiftEsc", 0x11B, '\x1B'}, TypeCase{"CtrlA", 0x01, '\x01'},
                      TypeCase{"ShiftKeypad5", 0x135, '5'}, TypeCase{"F5TypesZero", keys::kF5, '\0'}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TypingRule, F5CellShowsEmptyWithCode00) {
  EditorHarness h;
  h.writeForm(kForm);
  h.console.press({keys::kF5, keys::kLeft});
  EXPECT_FALSE(h.start());
  EXPECT_EQ(h.console.at(6, 2), (ScreenCell{0, 0x1F}));
  EXPECT_EQ(h.console.rowText(1).substr(70, 2), "00");
  EXPECT_EQ(h.state.document.cursorColumn, 5);
}

// (F4 is the redo key, Alt+Backspace the undo key: they are in the map.)
TEST(TypingRule, ExtendedKeysOutsideTheMapAreIgnored) {
  EditorHarness h;
  h.writeForm(kForm);
  EXPECT_FALSE(h.start());
  for (KeyCode key : {keys::kF9, keys::kF10, KeyCode(0x2D00) /* Alt+X */,
                      KeyCode(0x9700) /* Alt+Home */}) {
    h.console.press(key);
  }
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(readForm(h.state), kForm);
  EXPECT_FALSE(h.state.document.modified);
  EXPECT_EQ(h.console.tones, 0);
  EXPECT_EQ(h.state.document.cursorColumn, 5);
  EXPECT_EQ(h.console.rowsRedrawn, 1);  // no redraw request
}

// Ctrl+H, Ctrl+I and Ctrl+M are Backspace, Tab and Enter, not typed characters.
TEST(TypingRule, ControlKeysOfTheMapAreCommands) {
  EditorHarness h;
  h.writeForm({{"Name:_____Age:___", "33333111113333000", 0}, {"Tel:__", "333300", 0}});
  h.console.press(keys::kTab);
  EXPECT_FALSE(h.start());
  EXPECT_EQ(h.state.document.cursorColumn, 14);
  h.console.press(keys::kEnter);
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(h.state.document.cursorLine, 2);
  EXPECT_EQ(h.state.document.cursorColumn, 4);
  EXPECT_FALSE(h.state.document.modified);
}

TEST(TypingRule, InsToggleGivesOverwriteWithBlockCursor) {
  EditorHarness h;
  h.writeForm(kForm);
  h.console.press(keys::kIns);
  EXPECT_FALSE(h.start());
  EXPECT_FALSE(h.state.document.insertMode);
  EXPECT_EQ(h.console.shapeFirst, 0);
  EXPECT_EQ(h.console.shapeLast, 7);
  EXPECT_EQ(h.console.rowsRedrawn, 1);  // Ins asks for no redraw
  h.console.type("ab");
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(readForm(h.state)[0].text, "Name:ab___Age:___");
  h.console.press(keys::kIns);
  EXPECT_FALSE(h.resume());
  EXPECT_TRUE(h.state.document.insertMode);
  EXPECT_EQ(h.console.shapeFirst, 6);
  EXPECT_EQ(h.console.shapeLast, 7);
}

TEST(TypingRule, TypingIntoTheOpenFieldAtTheLineEnd) {
  EditorHarness h;
  h.writeForm(kForm);
  h.console.press({keys::kTab});
  h.console.type("42 years");
  EXPECT_FALSE(h.start());
  EXPECT_EQ(readForm(h.state)[0].text, "Name:_____Age:42 years___");
  EXPECT_EQ(h.state.document.charCount, 25);
  EXPECT_EQ(h.console.rowText(1).substr(38, 3), std::string("\0""25", 3));
}

// Exactly Shift with keypad 1-4 and 6-9 select; each runs its motion.
TEST(ShiftRule, SelectingKeys) {
  struct Case {
    KeyCode key;
    bool selects;
  };
  const std::vector<Case> cases = {
      {keys::kShiftEnd, true},   {keys::kShiftDown, true}, {keys::kShiftPgDn, true},
      {keys::kShiftLeft, true},  {keys::kShiftRight, true}, {keys::kShiftHome, true},
      {keys::kShiftUp, true},    {keys::kShiftPgUp, true}, {keys::kShiftDel, false},
      {keys::kShiftIns, false},  {0x0135, false},           {keys::kRight, false},
  };
  for (const Case& c : cases) {
    EditorHarness h;
    h.writeForm({{"ab", "00", 0}, {"cd", "00", 0}, {"ef", "00", 0}});
    EXPECT_FALSE(h.start());
    placeCursorAt(h.state, 2, 1);
    h.state.document.prevCursorLine = 2;
    h.state.document.prevCursorColumn = 1;
    h.state.session.lastChar = c.key < 0x200 ? static_cast<std::uint8_t>(c.key) : 0;
    dispatchKey(h.state, c.key);
    EXPECT_EQ(h.state.document.selecting, c.selects) << std::hex << c.key;
  }
}

TEST(ShiftRule, SelectingKeyRunsItsMotion) {
  EditorHarness h;
  h.writeForm({{"abcd", "0000", 0}, {"efgh", "0000", 0}});
  h.console.press({keys::kShiftEnd, keys::kShiftDown});
  EXPECT_FALSE(h.start());
  EXPECT_EQ(h.state.document.cursorLine, 2);
  EXPECT_EQ(h.state.document.cursorColumn, 4);
  EXPECT_EQ(h.state.document.selStart, (FormPosition{1, 0}));
  EXPECT_EQ(h.state.document.selEnd, (FormPosition{2, 4}));
}

}  // namespace
}  // namespace kelmet::testing
