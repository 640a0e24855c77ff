// The search prompt's box and the editing of its two fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelmet/commands/search.h"
#include "kelmet/io/key_code.h"
#include "kelmet/io/texts.h"
#include "tests/support/key_driver.h"

namespace kelmet::testing {
namespace {

// The key driver on a one-line form, with the prompt opened by a script of keys.
class PromptEditor : public Editor {
 public:
  // Both the fixture and the editors made inside the table test start from this one-line form,
  // which the prompt must leave unchanged.
  PromptEditor() { build({{"some text", "", 0}}); }
  // Each field is ten cells long and the second lies 22 characters after the first: field 0 is
  // characters 10 to 19 of the prompt text, field 1 is 32 to 41.
  std::string field(int f) const {
    return std::string(reinterpret_cast<const char*>(state.session.promptText.data()) + 10 + 22 * f, 10);
  }
  // The prompt with a script of keys, closed by Esc.
  void open(const std::vector<KeyCode>& script) {
    // All keys are queued before the command runs, because the prompt reads them inside that
    // single call. A script must not hold a closing key itself, or the keys after it would stay
    // unread.
    for (KeyCode k : script) console.press(k);
    console.press(keys::kEsc);
    key(searchCommand);
  }
};

class Prompt : public ::testing::Test, public PromptEditor {};

TEST_F(Prompt, FirstOpeningShowsEmptyFieldsInTheBox) {
  open({});
  const std::string prompt(texts::kPromptStart);
  // The zero character shifts the text by one on this row: character 10, where field 0 starts,
  // lands at index 33, and the cursor column expected below is one more, 34. On the next row field
  // 1 starts at the same index, 22 + 32 - 21 = 33.
  EXPECT_EQ(console.rowText(22).substr(22, 22), std::string(1, '\0') + prompt.substr(0, 21));
  EXPECT_EQ(console.rowText(23).substr(22, 22), prompt.substr(21, 22));
  EXPECT_EQ(console.cursorColumn, 34);
  EXPECT_EQ(console.cursorRow, 22);
  EXPECT_EQ(field(0), "__________");
  EXPECT_EQ(state.view.refreshRows, 25);
  EXPECT_EQ(console.tones, 0);
}

std::vector<KeyCode> typed(const std::string& text) { return {text.begin(), text.end()}; }
// Joins scripts in reading order. An operand cannot be a bare braced list, so the cases spell out
// the vector type for their special keys.
std::vector<KeyCode> operator+(std::vector<KeyCode> a, const std::vector<KeyCode>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(Prompt, FieldEditing) {
  using namespace keys;
  struct Case {
    const char* name;
    bool insert;
    std::vector<KeyCode> script;
    // Expected fields are written at their full ten cells, with underscores for the unused ones.
    std::string search, replace;
    int activeField, shownCursor;
  };
  // In "insert", two Lefts after "abc" put the cursor at 1, so "x" gives "axbc" and leaves it at
  // 2; overwriting gives "axc". In "full field" the cursor cannot pass cell 9, so the eleventh
  // character, "k", ends up where "j" was. The codes 0x010D and 0x0108 are stored as their low
  // bytes.
  const std::vector<Case> cases{
      {"insert", true, typed("abc") + std::vector<KeyCode>{kLeft, kLeft} + typed("x"), "axbc______", "__________", 0, 2},
      {"overwrite", false, typed("abc") + std::vector<KeyCode>{kLeft, kLeft} + typed("x"), "axc_______", "__________", 0,
       2},
      {"full field", true, typed("abcdefghijk"), "abcdefghik", "__________", 0, 9},
      {"Del at the end", true, typed("abc") + std::vector<KeyCode>{kDel}, "abc_______", "__________", 0, 3},
      {"Backspace at the start", true, typed("abc") + std::vector<KeyCode>{kHome, kBackspace}, "abc_______",
       "__________", 0, 0},
      {"Del inside", true, typed("abcd") + std::vector<KeyCode>{kHome, kRight, kDel}, "acd_______", "__________", 0, 1},
      {"Backspace inside", true, typed("abcd") + std::vector<KeyCode>{kLeft, kBackspace}, "abd_______", "__________",
       0, 2},
      {"Right stops after the text", true, typed("ab") + std::vector<KeyCode>{kHome, kRight, kRight, kRight, kRight},
       "ab________", "__________", 0, 2},
      {"Down to the replace field", true, typed("ab") + std::vector<KeyCode>{kDown} + typed("xy"), "ab________",
       "xy________", 1, 2},
      {"Up back at position 0", true, typed("ab") + std::vector<KeyCode>{kDown, kUp}, "ab________", "__________", 0, 0},
      {"End after the text", true, typed("ab") + std::vector<KeyCode>{kHome, kEnd}, "ab________", "__________", 0, 2},
      {"End in a full field", true, typed("abcdefghij") + std::vector<KeyCode>{kHome, kEnd}, "abcdefghij",
       "__________", 0, 9},
      {"control characters type", true, std::vector<KeyCode>{kTab, 0x010D, 0x0108}, "\t\r\b_______", "__________", 0,
       3},
      {"extended keys are ignored", true, std::vector<KeyCode>{kF1, kPgDn, kF9} + typed("a"), "a_________",
       "__________", 0, 1},
  };
  for (const Case& c : cases) {
    // A new editor for each case, because the prompt keeps its texts and active field from one
    // opening to the next.
    PromptEditor e;
    e.state.document.insertMode = c.insert;
    e.open(c.script);
    EXPECT_EQ(e.field(0), c.search) << c.name;
    EXPECT_EQ(e.field(1), c.replace) << c.name;
    EXPECT_EQ(e.state.session.activeField, c.activeField) << c.name;
    EXPECT_EQ(e.console.cursorColumn, 34 + c.shownCursor) << c.name;
    EXPECT_EQ(e.console.cursorRow, 22 + c.activeField) << c.name;
    EXPECT_EQ(readForm(e.state), filled({{"some text", "", 0}})) << c.name;
    EXPECT_FALSE(e.state.document.modified) << c.name;
  }
}

TEST_F(Prompt, TextsSurviveEscAndInsToggles) {
  // Starts from a different first line, so the 0 checked below can only come from Ins changing the
  // cursor shape.
  state.session.console->setCursorShape(6, 7);
  open(typed("ab") + std::vector<KeyCode>{keys::kDown, 'z', keys::kIns});
  EXPECT_FALSE(state.document.insertMode);
  EXPECT_EQ(console.shapeFirst, 0);
  // Reopened with no keys but Esc, so the texts and active field seen next are the kept ones;
  // column 35 is 34 plus the one character "z".
  open({});
  EXPECT_EQ(field(0), "ab________");
  EXPECT_EQ(field(1), "z_________");
  EXPECT_EQ(state.session.activeField, 1);
  EXPECT_EQ(console.cursorColumn, 35);
  EXPECT_EQ(console.cursorRow, 23);
  EXPECT_EQ(cursor(), Pos(1, 0));
}

}  // namespace
}  // namespace kelmet::testing
