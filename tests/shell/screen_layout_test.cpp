// The screen as the user sees it, cell by cell: the info line's fields and their
// leading-digit clearing, the key-hint line, the window's colours and selection
// highlight, and the rows past the form's end.
#include <gtest/gtest.h>

#include <filesystem>

#include "kelmet/io/key_code.h"
#include "kelmet/io/texts.h"
#include "tests/support/editor_harness.h"

namespace kelmet::testing {
namespace {

// The characters of a display row from a 1-based column, count cells long.
std::string cells(const ScriptedConsole& console, int row, int column, int count) {
  return console.rowText(row).substr(column - 1, count);
}

// Text cells of row 0 of the image (0-based cells), as the display shows them.
std::string infoCells(const ScriptedConsole& console, int first, int last) {
  return cells(console, 1, first + 1, last - first + 1);
}

std::string zeros(int n) { return std::string(n, '\0'); }

// "Name:" header, a bounded field of five, "Age:" header, an open field at the end.
const std::vector<FormLine> kForm = {
    {"Name:_____Age:___", "33333111113333000", 0},
    {"Notes", "22222", 2},
    {"", "", 0},
};

TEST(InfoLine, FieldsAfterStart) {
  EditorHarness h;
  h.writeForm(kForm);
  EXPECT_FALSE(h.start());
  // Until the first key the help key stands in place of the name and the size.
  EXPECT_EQ(infoCells(h.console, 0, 44), zeros(1) + cp866("F1 - помощь") + std::string(32, ' ') + zeros(1));
  // Cursor on the first field, line 1, column 6 (5 counted from 0), code of '_'.
  EXPECT_EQ(infoCells(h.console, 52, 58), std::string("\0\0""1:6\0\0", 7));
  EXPECT_EQ(infoCells(h.console, 69, 72), std::string("\0""5F\0", 4));
  for (int column = 1; column <= 80; ++column) ASSERT_EQ(h.console.at(column, 1).colour, 0x70);
  h.console.press(keys::kF10);  // a key that does nothing
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(infoCells(h.console, 0, 9), std::string("\0form.txt\0", 10));
  EXPECT_EQ(infoCells(h.console, 35, 40), std::string("\0\0\0\0""26", 6));  // 17 + 2 + 5 + 2 = 26
}

TEST(InfoLine, KeyHintLine) {
  EditorHarness h;
  h.writeForm(kForm);
  EXPECT_FALSE(h.start());
  const std::string hints = texts::kKeyHints;
  EXPECT_EQ(h.console.rowText(25), std::string(1, '\0') + hints + zeros(80 - 1 - int(hints.size())));
  EXPECT_EQ(cells(h.console, 25, 2, 9), cp866("Esc-Выход"));
  for (int column = 1; column <= 80; ++column) ASSERT_EQ(h.console.at(column, 25).colour, 0x70);
}

TEST(InfoLine, LineNumberLosesItsLeadingDigit) {
  std::vector<FormLine> form(120, FormLine{"x", "0", 0});
  EditorHarness h;
  h.writeForm(form);
  EXPECT_FALSE(h.start());
  for (int i = 0; i < 99; ++i) h.console.press(keys::kDown);
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(infoCells(h.console, 50, 56), std::string("\0\0""100:1", 7));
  h.console.press(keys::kUp);
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(infoCells(h.console, 50, 56), std::string("\0\0\0""99:1", 7));
}

TEST(InfoLine, ColumnLosesItsTrailingDigitAndCodeIsZeroPastTheEnd) {
  EditorHarness h;
  h.writeForm({{"abcdefgh", "00000000", 0}});
  EXPECT_FALSE(h.start());
  for (int i = 0; i < 9; ++i) h.console.press(keys::kRight);  // past the end: column 10
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(infoCells(h.console, 55, 59), std::string(":10\0\0", 5));
  EXPECT_EQ(infoCells(h.console, 70, 71), "00");
  h.console.press(keys::kLeft);
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(infoCells(h.console, 55, 59), std::string(":9\0\0\0", 5));
  h.console.press(keys::kHome);
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(infoCells(h.console, 70, 71), "61");  // 'a'
}

TEST(InfoLine, MovingInsideTheWindowCopiesOnlyTheInfoLine) {
  EditorHarness h;
  h.writeForm(kForm);
  EXPECT_FALSE(h.start());
  EXPECT_EQ(h.console.rowsRedrawn, 25);
  h.console.press(keys::kRight);
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(h.console.rowsRedrawn, 1);
  EXPECT_EQ(h.console.cursorColumn, 7);
}

// The name fills cells 1 up to the one before the size field's leading empty cell
// (the size clears leftwards up to the first empty cell). A longer one keeps its
// end behind "...", so the file's own name stays visible, also when the size
// grows by a digit or shrinks again.
TEST(InfoLine, ALongNameKeepsItsEndBeforeTheSize) {
  struct {
    std::string name;
    std::string shown;  // cells 1 up to the size's digits
  } cases[] = {
      {std::string(33, 'f') + ".txt", std::string(33, 'f') + ".txt" + zeros(1)},          // fits: as typed
      {std::string(34, 'f') + ".txt", "..." + std::string(30, 'f') + ".txt" + zeros(1)},  // one too many
      {"a_rather_long_folder_name/forms/anketa.txt", "..._long_folder_name/forms/anketa.txt" + zeros(1)},
  };
  for (const auto& c : cases) {
    EditorHarness h;
    std::filesystem::create_directories(std::filesystem::path(h.dir + "/" + c.name).parent_path());
    writeFile(h.dir + "/" + c.name, formText(kForm));
    h.console.press(keys::kF10);  // the first key takes the help hint away
    EXPECT_FALSE(h.start(c.name));
    EXPECT_EQ(infoCells(h.console, 1, 38), c.shown.substr(0, 38)) << c.name;
    EXPECT_EQ(infoCells(h.console, 39, 40), "26");
  }
  // 99 bytes, then 100 after a typed letter, then 99 again after Backspace.
  EditorHarness h;
  const std::string name = std::string(33, 'g') + ".txt";
  writeFile(h.dir + "/" + name, std::string(99, 'x'));
  h.console.press(keys::kF10);
  EXPECT_FALSE(h.start(name));
  EXPECT_EQ(infoCells(h.console, 0, 40), zeros(1) + name + zeros(1) + "99");
  h.console.type("a");
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(infoCells(h.console, 0, 40), zeros(1) + "..." + std::string(29, 'g') + ".txt" + zeros(1) + "100");
  h.console.press(keys::kBackspace);
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(infoCells(h.console, 0, 40), zeros(1) + name + zeros(1) + "99");
}

// The argument arrives as UTF-8: the info line shows it in code page 866, and a
// name too long for the line stops at its end instead of running into the window.
TEST(InfoLine, NameConvertedToCodePage866AndCutAtTheLineEnd) {
  EditorHarness h;
  const std::string shortName = "анкета.txt";
  writeFile(h.dir + "/" + shortName, formText(kForm));
  h.console.press(keys::kF10);  // the first key takes the help hint away
  EXPECT_FALSE(h.start(shortName));
  EXPECT_EQ(infoCells(h.console, 1, 11), cp866("анкета.txt") + std::string(1, '\0'));

  EditorHarness g;
  std::string longName;
  for (int i = 0; i < 20; ++i) longName += "анкета";  // 120 letters, 240 bytes
  writeFile(g.dir + "/" + longName, formText(kForm));
  g.console.press(keys::kF10);
  EXPECT_FALSE(g.start(longName));
  EXPECT_EQ(g.state.view.screen[80].character, 'N');  // the window's first cell is untouched
  EXPECT_EQ(g.state.view.screen[79].character, 0);  // the column's trailing clearing ran to the line end
}

TEST(Window, ColoursOfCellsLineEndsAndRowsPastTheEnd) {
  EditorHarness h;
  h.writeForm(kForm);
  EXPECT_FALSE(h.start());
  const ScriptedConsole& c = h.console;
  EXPECT_EQ(cells(c, 2, 1, 17), kForm[0].text);
  EXPECT_EQ(c.at(1, 2).colour, 0x50);   // header
  EXPECT_EQ(c.at(6, 2).colour, 0x1F);   // bounded field
  EXPECT_EQ(c.at(11, 2).colour, 0x50);  // "Age:"
  EXPECT_EQ(c.at(17, 2).colour, 0x1F);  // open field
  EXPECT_EQ(c.at(18, 2), (ScreenCell{0, 0x1F}));  // past a line ending in a column run
  EXPECT_EQ(c.at(80, 2), (ScreenCell{0, 0x1F}));
  EXPECT_EQ(c.at(6, 3), (ScreenCell{0, 0x50}));   // past a line whose end is a header
  EXPECT_EQ(c.at(80, 3), (ScreenCell{0, 0x50}));
  EXPECT_EQ(c.at(1, 4), (ScreenCell{0, 0x1F}));   // the empty last line
  for (int row = 5; row <= 24; ++row)
    for (int column = 1; column <= 80; ++column) ASSERT_EQ(c.at(column, row), (ScreenCell{0, 0x1F}));
}

TEST(Window, EmptyFormWithHeaderLineEnd) {
  EditorHarness h;
  h.writeForm({{"", "", 2}});
  EXPECT_FALSE(h.start());
  for (int column = 1; column <= 80; ++column) ASSERT_EQ(h.console.at(column, 2), (ScreenCell{0, 0x50}));
  EXPECT_EQ(h.console.at(1, 3), (ScreenCell{0, 0x1F}));
}

TEST(Window, ShowsTextFromLeftColumn) {
  EditorHarness h;
  h.writeForm({{std::string(40, 'a') + std::string(60, 'b'), std::string(100, '0'), 0},
               {std::string(40, 'c'), std::string(40, '2'), 2}});
  EXPECT_FALSE(h.start());
  h.state.view.leftColumn = 40;
  h.state.document.cursorColumn = 40;
  h.state.view.refreshRows = 25;
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(cells(h.console, 2, 1, 61), std::string(60, 'b') + '\0');
  EXPECT_EQ(h.console.at(1, 3), (ScreenCell{0, 0x50}));  // a line of 40: only its end
  EXPECT_EQ(h.console.cursorColumn, 1);
}

// Selection from line 5, column 10 to line 7, column 3 over a form whose lines are
// half header, half column cells.
TEST(Window, SelectionHighlight) {
  std::vector<FormLine> form(8, FormLine{"HHHHHccccc", "3333300000", 0});
  form[5] = FormLine{"HH", "22", 2};  // line 6 ends in a header
  EditorHarness h;
  h.writeForm(form);
  EXPECT_FALSE(h.start());
  h.state.document.selStart = {5, 10};
  h.state.document.selEnd = {7, 3};
  h.state.view.refreshRows = 25;
  EXPECT_FALSE(h.resume());
  const ScriptedConsole& c = h.console;
  for (int column = 1; column <= 80; ++column) {
    ASSERT_EQ(c.at(column, 5).colour, column <= 5 ? 0x50 : 0x1F) << column;           // line 4
    ASSERT_EQ(c.at(column, 6).colour, column <= 5 ? 0x50 : column <= 10 ? 0x1F : 0x31) << column;
    ASSERT_EQ(c.at(column, 7).colour, 0x62) << column;                                // line 6, header
    ASSERT_EQ(c.at(column, 8).colour, column <= 3 ? 0x62 : column <= 5 ? 0x50 : 0x1F) << column;
  }
}

TEST(Window, SelectionEndsWithTheFormAndEmptySelectionShowsNothing) {
  EditorHarness h;
  h.writeForm({{"abc", "000", 0}, {"de", "00", 0}});
  EXPECT_FALSE(h.start());
  h.state.document.selStart = {1, 1};
  h.state.document.selEnd = {2, 60};
  h.state.view.refreshRows = 25;
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(h.console.at(1, 2).colour, 0x1F);
  EXPECT_EQ(h.console.at(2, 2).colour, 0x31);
  EXPECT_EQ(h.console.at(80, 2).colour, 0x31);  // beyond the line's end too
  EXPECT_EQ(h.console.at(60, 3).colour, 0x31);
  EXPECT_EQ(h.console.at(61, 3).colour, 0x1F);
  EXPECT_EQ(h.console.at(1, 4).colour, 0x1F);  // below the last line: never highlighted

  h.state.document.selStart = {1, 1};
  h.state.document.selEnd = {1, 1};
  h.state.view.refreshRows = 25;
  EXPECT_FALSE(h.resume());
  for (int column = 1; column <= 80; ++column) ASSERT_EQ(h.console.at(column, 2).colour, 0x1F);
}

TEST(Window, ShiftArrowSelectsAndPlainArrowOnlyMoves) {
  EditorHarness h;
  h.writeForm(kForm);
  h.console.press({keys::kShiftRight, keys::kShiftRight, keys::kRight});
  EXPECT_FALSE(h.start());
  EXPECT_EQ(h.state.document.selStart, (FormPosition{1, 5}));
  EXPECT_EQ(h.state.document.selEnd, (FormPosition{1, 7}));
  EXPECT_EQ(h.state.document.cursorColumn, 8);
  EXPECT_EQ(h.console.at(6, 2).colour, 0x31);
  EXPECT_EQ(h.console.at(7, 2).colour, 0x31);
  EXPECT_EQ(h.console.at(8, 2).colour, 0x1F);
}

// The terminal grows to 40 rows, then shrinks to 24 with the cursor on the
// bottom row: the key-hint line moves to the last row each time, the window
// takes the rows between, and the cursor's line stays in the window.
TEST(ScreenHeight, AResizeMovesTheHintLineAndKeepsTheCursorInTheWindow) {
  std::vector<FormLine> lines;
  for (int i = 1; i <= 60; ++i) lines.push_back({"L" + std::to_string(i), std::string(i < 10 ? 2 : 3, '0'), 0});
  EditorHarness h;
  h.writeForm(lines);
  EXPECT_FALSE(h.start());
  ConsoleEvent resized;
  resized.kind = EventKind::resize;
  h.console.rows = 40;
  h.console.input.push_back(resized);
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(h.console.rowText(40).substr(1, 4), "Esc-");
  EXPECT_EQ(h.console.rowText(39).substr(0, 3), std::string("L38", 3));
  EXPECT_EQ(h.console.rowText(25).substr(0, 3), std::string("L24", 3));  // the old hint row is a window row
  h.console.press(keys::kCtrlPgDn);
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(h.state.document.cursorLine, 38);
  EXPECT_EQ(h.console.cursorRow, 39);
  h.console.rows = 24;
  h.console.input.push_back(resized);
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(h.state.document.cursorLine, 38);
  EXPECT_EQ(h.state.view.cursorRow, 23);
  EXPECT_EQ(h.state.view.topLine, 17);
  EXPECT_EQ(h.console.cursorRow, 23);
  EXPECT_EQ(h.console.rowText(23).substr(0, 3), std::string("L38", 3));
  EXPECT_EQ(h.console.rowText(2).substr(0, 3), std::string("L17", 3));
  EXPECT_EQ(h.console.rowText(24).substr(1, 4), "Esc-");
  h.console.press(keys::kDown);  // and the window scrolls at its new bottom
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(h.state.view.topLine, 18);
  EXPECT_EQ(h.console.rowText(23).substr(0, 3), std::string("L39", 3));
}

}  // namespace
}  // namespace kelmet::testing
