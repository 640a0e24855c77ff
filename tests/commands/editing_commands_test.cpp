// Backspace, Del, Enter in layout mode and Ctrl-Y as a table: a form, a mode, a
// start position and one key; the form, cursor, beeps and counters after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelmet/commands/editing.h"
#include "kelmet/document/editor_state.h"
#include "tests/commands/motion_keys.h"
#include "tests/support/form_builder.h"
#include "tests/support/scripted_console.h"

namespace kelmet::testing {
namespace {

struct EditCase {
  std::string name;
  std::vector<FormLine> form;
  bool layout;
  std::int32_t line, column;
  Command key;
  std::vector<FormLine> after;
  std::int32_t endLine, endColumn;
  int beeps;
  bool modified;
};

void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }

std::int32_t textSize(const std::vector<FormLine>& lines) {
  std::int32_t size = 0;
  for (const FormLine& line : lines) size += static_cast<std::int32_t>(line.text.size()) + 2;
  return size - 2;
}

const std::vector<FormLine> kThree = {{"first", "00000", 0}, {"mid", "000", 0}, {"last", "1111", 2}};

const EditCase kCases[] = {
    // Del.
    {"DelClosesBoundedFieldUp", {{"ab:wxyz!!", "333111122", 2}}, false, 1, 4, deleteCommand,
     {{"ab:wyz !!", "333111122", 2}}, 1, 4, 0, true},
    {"DelClosesBoundedFieldUpInLayoutMode", {{"ab:wxyz!!", "333111122", 2}}, true, 1, 3, deleteCommand,
     {{"ab:xyz !!", "333111122", 2}}, 1, 3, 0, true},
    {"DelInLastRunShortensLine", {{"ab:xyz", "333000", 0}}, false, 1, 4, deleteCommand,
     {{"ab:xz", "33300", 0}}, 1, 4, 0, true},
    {"DelAtLineEndDoesNothing", {{"abc", "000", 0}, {"d", "0", 0}}, true, 1, 3, deleteCommand,
     {{"abc", "000", 0}, {"d", "0", 0}}, 1, 3, 0, false},
    // Backspace.
    {"BackspaceDeletesLeftCell", {{"abc", "000", 0}}, false, 1, 2, backspaceCommand,
     {{"ac", "00", 0}}, 1, 1, 0, true},
    {"BackspaceAtColumnZeroLayoutDeletesUnderCursor", {{"abc", "000", 0}}, true, 1, 0, backspaceCommand,
     {{"bc", "00", 0}}, 1, 0, 0, true},
    {"BackspaceAtColumnZeroFillBeepsAndDeletes", {{"abc", "000", 0}}, false, 1, 0, backspaceCommand,
     {{"bc", "00", 0}}, 1, 0, 1, true},
    {"BackspaceFirstFieldCellAfterLabelBeepsAndDeletes", {{"Ab:xyz", "333000", 0}}, false, 1, 3,
     backspaceCommand, {{"Ab:yz", "33300", 0}}, 1, 3, 1, true},
    {"BackspaceOverHeaderClosesEarlierField", {{"ab::cd", "113300", 0}}, false, 1, 4, backspaceCommand,
     {{"a ::cd", "113300", 0}}, 1, 1, 0, true},
    {"BackspacePastLineEndOnlyMoves", {{"abc", "000", 0}}, false, 1, 5, backspaceCommand,
     {{"abc", "000", 0}}, 1, 4, 0, false},
    {"BackspaceOntoLineEndDeletesNothing", {{"abc", "000", 0}}, true, 1, 4, backspaceCommand,
     {{"abc", "000", 0}}, 1, 3, 0, false},
    // Enter in layout mode.
    {"EnterSplitsInsideBoundedHeaderRun", {{"Name:__", "3333300", 0}}, true, 1, 2, enterCommand,
     {{"Na", "22", 2}, {"me:__", "33300", 0}}, 2, 0, 0, true},
    {"EnterAtColumnZero", {{"abc", "000", 0}}, true, 1, 0, enterCommand,
     {{"", "", 0}, {"abc", "000", 0}}, 2, 0, 0, true},
    {"EnterPastLineEndPads", {{"abc", "111", 2}}, true, 1, 5, enterCommand,
     {{"abc  ", "11122", 2}, {"", "", 2}}, 2, 0, 0, true},
    {"EnterSplitsMiddleLine", kThree, true, 2, 1, enterCommand,
     {kThree[0], {"m", "0", 0}, {"id", "00", 0}, kThree[2]}, 3, 0, 0, true},
    // Ctrl-Y.
    {"CtrlYDeletesMiddleLine", kThree, true, 2, 2, deleteLineCommand, {kThree[0], kThree[2]}, 2, 0, 0, true},
    {"CtrlYDeletesEmptyLine", {{"a", "0", 0}, {"", "", 2}, {"c", "0", 0}}, true, 2, 0, deleteLineCommand,
     {{"a", "0", 0}, {"c", "0", 0}}, 2, 0, 0, true},
    {"CtrlYEmptiesLastLine", kThree, true, 3, 3, deleteLineCommand,
     {kThree[0], kThree[1], {"", "", 2}}, 3, 0, 0, true},
    {"CtrlYInFillModeDoesNothing", kThree, false, 2, 2, deleteLineCommand, kThree, 2, 2, 0, false},
};

class EditingCommands : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditingCommands, ChangeTheFormAsExpected) {
  const EditCase& c = GetParam();
  EditorState state;
  ScriptedConsole console;
  state.console = &console;
  buildForm(state, c.form);
  state.layoutMode = c.layout;
  state.refreshRows = 1;
  placeAt(state, c.line, c.column);
  runKey(state, c.key);
  EXPECT_EQ(readForm(state), c.after) << describe(readForm(state));
  EXPECT_EQ(state.cursorLine, c.endLine);
  EXPECT_EQ(state.cursorColumn, c.endColumn);
  EXPECT_EQ(console.tones, c.beeps);
  EXPECT_EQ(state.modified, c.modified);
  if (c.modified) {
    EXPECT_EQ(state.refreshRows, 25);
  }
  EXPECT_EQ(state.lineCount, static_cast<std::int32_t>(c.after.size()));
  EXPECT_EQ(state.charCount, textSize(c.after));
  EXPECT_EQ(state.topLineHead, lineHeadAt(state, state.cursorLine - state.cursorRow + 2));
}

INSTANTIATE_TEST_SUITE_P(Keys, EditingCommands, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EditCase>& info) { return info.param.name; });

// Enter on the window's bottom row: the new line scrolls the window by one.
TEST(EditingWindow, EnterOnBottomRowScrollsByOne) {
  EditorState state;
  ScriptedConsole console;
  state.console = &console;
  buildForm(state, std::vector<FormLine>(30, FormLine{"abc", "000", 0}));
  state.layoutMode = true;
  placeAt(state, 23, 1);
  runKey(state, enterCommand);
  EXPECT_EQ(state.cursorLine, 24);
  EXPECT_EQ(state.cursorRow, 24);
  EXPECT_EQ(state.topLineHead, lineHeadAt(state, 2));
  EXPECT_EQ(state.leftColumn, 0);
}

// Enter splits at column 200 with the window scrolled right: the new line starts
// at column 0 of an unscrolled window.
TEST(EditingWindow, EnterResetsSidewaysScroll) {
  EditorState state;
  ScriptedConsole console;
  state.console = &console;
  buildForm(state, {{std::string(300, 'x'), std::string(300, '0'), 0}});
  state.layoutMode = true;
  placeAt(state, 1, 200, 1, 121);
  runKey(state, enterCommand);
  EXPECT_EQ(state.leftColumn, 0);
  EXPECT_EQ(state.cursorColumn, 0);
  const auto lines = readForm(state);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text.size(), 200u);
  EXPECT_EQ(lines[1].text.size(), 100u);
}

}  // namespace
}  // namespace kelmet::testing
