// F1's help screen and the mouse in the text window, with the mouse reports as a
// terminal sends them (SGR encoding) through the terminal backend's key decoder.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "kelmet/document/editor_state.h"
#include "kelmet/io/key_code.h"
#include "kelmet/platform/cp866.h"
#include "kelmet/shell/key_help.h"
#include "tests/support/editor_harness.h"

namespace kelmet::testing {
namespace {

// A label and a field on each line; line 3 is all label.
const std::vector<FormLine> kForm = {
    {"Name:_____", "3333300000", 0}, {"Tel:__ Age:__", "3333002222200", 0}, {"Notes", "22222", 2},
    {"__Zip", "00222", 2}};

std::string press(int column, int row) { return "\x1b[<0;" + std::to_string(column) + ";" + std::to_string(row) + "M"; }
std::string dragTo(int column, int row) { return "\x1b[<32;" + std::to_string(column) + ";" + std::to_string(row) + "M"; }
std::string release(int column, int row) { return "\x1b[<0;" + std::to_string(column) + ";" + std::to_string(row) + "m"; }
const std::string kWheelUp = "\x1b[<64;10;10M";
const std::string kWheelDown = "\x1b[<65;10;10M";

// The help shows over the window while it waits for a key (the script runs out
// there); any other key than PgDn / PgUp closes it and is not acted on.
TEST(HelpScreen, F1ShowsTheKeysAndAnyKeyReturnsToTheUnchangedForm) {
  struct {
    std::vector<KeyCode> keys;
    const char* row2;
  } open[] = {{{keys::kF1}, "KELMET - "}, {{keys::kF1, keys::kPgDn}, "(2/2)"}, {{keys::kF1, keys::kPgDn, keys::kPgUp}, "(1/2)"}};
  for (const auto& c : open) {
    EditorHarness h;
    h.writeForm(kForm);
    ASSERT_FALSE(h.start());
    for (KeyCode key : c.keys) h.console.press(key);
    ASSERT_FALSE(h.resume());
    EXPECT_NE(h.console.rowText(2).find(c.row2), std::string::npos) << h.console.rowText(2);
  }
  EditorHarness h;
  h.writeForm(kForm);
  h.console.press(keys::kF10);  // the first key takes the help hint away
  ASSERT_FALSE(h.start());
  const auto before = h.console.display;
  h.console.press({keys::kF1, keys::kRight});
  ASSERT_FALSE(h.resume());
  EXPECT_EQ(h.console.display, before);
  EXPECT_EQ(h.state.document.cursorColumn, 5);
  EXPECT_EQ(readForm(h.state), kForm);
  EXPECT_EQ(h.console.tones, 0);
}

// No cursor blinks in the help text: it is hidden while the help shows and comes
// back in the typing mode's shape when the help closes.
TEST(HelpScreen, HidesTheCursorAndShowsItAgainInTheTypingModesShape) {
  struct {
    std::vector<KeyCode> before;
    int shapeAfter;
  } cases[] = {{{}, 6}, {{keys::kIns}, 0}};
  for (const auto& c : cases) {
    for (const bool closed : {false, true}) {
      EditorHarness h;
      h.writeForm(kForm);
      ASSERT_FALSE(h.start());
      for (KeyCode key : c.before) h.console.press(key);
      h.console.press({keys::kF1, keys::kPgDn});
      if (closed) h.console.press(keys::kEnd);
      ASSERT_FALSE(h.resume());  // the script ends in the help, or after it
      EXPECT_EQ(h.console.shapeFirst, closed ? c.shapeAfter : kHiddenCursorLine);
      if (closed) {
        EXPECT_EQ(h.console.shapeLast, 7);
      }
    }
  }
}

// On every height, from the smallest on, PgDn turns the pages up to the last one
// the title counts, and together they show every word of every row's help and
// its shown names, and the colours; no row is cut off at the window's edge. Rows
// are code page 866 cells.
TEST(HelpScreen, EveryRowIsShownWholeOnEveryHeight) {
  for (int rows : {16, 23, 24, 25, 40}) {
    SCOPED_TRACE(::testing::Message() << rows << " rows");
    EditorHarness h;
    h.console.rows = rows;
    h.writeForm(kForm);
    ASSERT_FALSE(h.start());
    std::string shown;
    // The script runs out in the help; resuming starts again in the main loop.
    auto showPage = [&](int page) {
      h.console.press(keys::kF1);
      for (int turned = 1; turned < page; ++turned) h.console.press(keys::kPgDn);
      return h.resume();
    };
    for (int page = 1;; ++page) {
      ASSERT_FALSE(showPage(page));
      for (int row = 2; row < rows; ++row) {
        EXPECT_EQ(h.console.at(80, row).character, 0) << "row " << row << " reaches the window's edge";
        shown += h.console.rowText(row) + "\n";
      }
      // "KELMET - клавиши  (2/3)", without the count when one page holds all.
      const std::string title = h.console.rowText(2);
      int shownPage = 1;
      int pages = 1;
      const std::size_t count = title.find('(');
      if (count != std::string::npos) {
        ASSERT_EQ(std::sscanf(title.c_str() + count, "(%d/%d)", &shownPage, &pages), 2);
      }
      ASSERT_EQ(shownPage, page);
      if (page == pages) {
        ASSERT_FALSE(showPage(page + 1));  // PgDn on the last page: it stays
        EXPECT_EQ(h.console.rowText(2), title);
        break;
      }
    }
    for (const KeyHelp& row : keyHelp()) {
      std::istringstream words(utf8ToCp866(row.help) + " " + utf8ToCp866(row.shown != nullptr ? row.shown : row.names));
      for (std::string word; words >> word;) EXPECT_NE(shown.find(word), std::string::npos) << row.names << ": " << row.help;
    }
    EXPECT_NE(shown.find(cp866("выделенный заголовок")), std::string::npos);
  }
}

struct Click {
  const char* name;
  bool layout;
  std::string bytes;
  int line, column;
  int tones;
};

TEST(Mouse, ClicksMoveTheCursorToTheCell) {
  const Click cases[] = {
      {"fill: a field cell", false, press(8, 2), 1, 7, 0},
      {"fill: a label goes right to the field", false, press(2, 3), 2, 4, 0},
      {"fill: a label goes right to the next field", false, press(10, 3), 2, 11, 0},
      {"fill: a label after the last field goes left", false, press(4, 5), 4, 1, 0},
      {"fill: an all-label line beeps", false, press(2, 4), 1, 5, 1},
      {"layout: past the line's end", true, press(30, 2), 1, 29, 0},
      {"layout: a label cell", true, press(2, 4), 3, 1, 0},
      {"the info line does nothing", true, press(5, 1), 1, 5, 0},
      {"the hint line does nothing", true, press(5, 25), 1, 5, 0},
      {"outside 80x25 does nothing", true, press(90, 3), 1, 5, 0},
      {"below the form's end does nothing", true, press(5, 10), 1, 5, 0},
      {"a right click does nothing", true, "\x1b[<2;3;3M", 1, 5, 0},
  };
  for (const Click& c : cases) {
    SCOPED_TRACE(c.name);
    EditorHarness h;
    h.writeForm(kForm);
    if (c.layout) h.console.press(keys::kF6);
    ASSERT_FALSE(h.start());
    h.console.terminal(c.bytes + release(1, 1));
    EXPECT_FALSE(h.resume());
    EXPECT_EQ(h.state.document.cursorLine, c.line);
    EXPECT_EQ(h.state.document.cursorColumn, c.column);
    EXPECT_EQ(h.console.tones, c.tones);
    EXPECT_EQ(h.state.view.topLine, 1);
  }
}

// A drag selects as the Shift motions do: across lines in layout mode, then
// Shift+Del cuts what it selected; in fill mode it stays inside the field.
TEST(Mouse, DragSelectsAndTheSelectionIsCut) {
  EditorHarness h;
  h.writeForm(kForm);
  h.console.press(keys::kF6);
  ASSERT_FALSE(h.start());
  h.console.terminal(press(3, 2) + dragTo(5, 2) + dragTo(4, 3) + release(4, 3));
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(h.state.document.selStart, (FormPosition{1, 2}));
  EXPECT_EQ(h.state.document.selEnd, (FormPosition{2, 3}));
  h.console.terminal("\x1b[3;2~");  // Shift+Del
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(readForm(h.state)[0].text, "Na:__ Age:__");

  EditorHarness f;
  f.writeForm(kForm);
  ASSERT_FALSE(f.start());
  f.console.terminal(press(8, 2) + dragTo(3, 3) + release(3, 3));
  EXPECT_FALSE(f.resume());
  EXPECT_EQ(f.state.document.selStart, (FormPosition{1, 7}));
  EXPECT_EQ(f.state.document.cursorLine, 1);
  EXPECT_EQ(f.state.document.selEnd, (FormPosition{1, 10}));  // below the field's line: to the field's end
}

TEST(Mouse, TheWheelScrollsThreeLinesWithinTheForm) {
  std::vector<FormLine> lines(40, FormLine{"x", "0", 0});
  EditorHarness h;
  h.writeForm(lines);
  ASSERT_FALSE(h.start());
  h.console.terminal(kWheelUp);  // at the top: nothing
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(h.state.view.topLine, 1);
  h.console.terminal(kWheelDown);
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(h.state.view.topLine, 4);
  EXPECT_EQ(h.state.document.cursorLine, 4);  // kept in the window, at its top line
  for (int i = 0; i < 10; ++i) h.console.terminal(kWheelDown);
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(h.state.view.topLine, 18);  // the last line in the bottom row
  h.console.terminal(kWheelUp);
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(h.state.view.topLine, 15);
  EXPECT_EQ(h.state.document.cursorLine, 18);
}

// While a prompt is open, mouse reports are ignored.
TEST(Mouse, APromptIgnoresTheMouse) {
  EditorHarness h;
  h.writeForm(kForm);
  ASSERT_FALSE(h.start());
  h.console.press(keys::kF3);
  h.console.terminal(press(2, 3) + release(2, 3));
  h.console.press(keys::kEsc);
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(h.state.document.cursorLine, 1);
  EXPECT_EQ(h.state.document.cursorColumn, 5);
}

}  // namespace
}  // namespace kelmet::testing
