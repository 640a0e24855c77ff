// Search and replace-all: stepping from occurrence to occurrence, header cells in
// fill mode, the found line as the top row, matches across chunks and restarts
// after partial matches, and replacements longer, empty and inside bounded fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelmet/commands/search.h"
#include "kelmet/io/key_code.h"
#include "tests/support/key_driver.h"

namespace kelmet::testing {
namespace {

// The key driver with the search prompt typed into.
class Searcher : public Editor {
 public:
  // One F3 in the editor: the prompt with the search text typed over the old
  // one (and the replace text when given), then the closing key.
  void search(const std::string& text, KeyCode closing = keys::kF3) {
    console.press({keys::kUp, keys::kEnd});
    for (int i = 0; i < 10; ++i) console.press(keys::kBackspace);
    console.type(text);
    console.press(closing);
    key(searchCommand);
  }
  void replace(const std::string& text, const std::string& with, KeyCode closing = keys::kF4) {
    console.press({keys::kDown, keys::kEnd});
    for (int i = 0; i < 10; ++i) console.press(keys::kBackspace);
    console.type(with);
    search(text, closing);
  }
  // F3 F3: the prompt reopened with the same texts.
  void again() {
    console.press(keys::kF3);
    key(searchCommand);
  }
};

class Search : public ::testing::Test, public Searcher {};

TEST_F(Search, StepsFromOccurrenceToOccurrence) {
  build({{"ab xab", "", 0}, {"none", "", 0}, {"cab", "", 0}}, false, 2);
  at(1, 0);  // on the first character of an occurrence: the next one is found
  search("ab");
  EXPECT_EQ(cursor(), Pos(1, 4));
  again();
  EXPECT_EQ(cursor(), Pos(3, 1));
  EXPECT_EQ(console.tones, 0);
  again();  // none left after the cursor
  EXPECT_EQ(cursor(), Pos(3, 1));
  EXPECT_EQ(console.tones, 1);
  EXPECT_EQ(state.view.refreshRows, 25);
  EXPECT_FALSE(state.document.modified);
}

TEST_F(Search, MatchesAcrossChunksAndRestartsAfterAPartialMatch) {
  struct Case {
    std::string line, text;
    int column;
  };
  for (const Case& c : {Case{"aaab", "aab", 1}, Case{"xababac", "abac", 3}, Case{"aaaaaaaaab", "aaaab", 5},
                        Case{"abcabd", "abd", 3}, Case{"abcab", "abd", -1}}) {
    for (int chunkCells : {1, 2, 3, 35}) {
      Searcher e;
      e.build({{"zzz", "", 0}, {c.line, "", 0}}, false, chunkCells);
      e.at(1, 0);
      e.search(c.text);
      if (c.column < 0)
        EXPECT_EQ(e.cursor(), Pos(1, 0)) << c.line;
      else
        EXPECT_EQ(e.cursor(), Pos(2, c.column)) << c.line << " chunks of " << chunkCells;
    }
  }
}

TEST_F(Search, FillModeSkipsHeaderCellsLayoutModeDoesNot) {
  const std::vector<FormLine> form{{"Name: x", "3333330", 0}, {"Name", "", 0}};
  build(form);
  at(1, 6);
  search("Name");
  EXPECT_EQ(cursor(), Pos(2, 0));
  // A match may not run through a header cell either.
  Searcher e;
  e.build({{"ab", "", 0}, {"xa:b", "1130", 0}}, false);
  e.at(1, 1);
  e.search("a:b");
  EXPECT_EQ(e.cursor(), Pos(1, 1));
  EXPECT_EQ(e.console.tones, 1);
  e.state.document.layoutMode = true;
  e.again();
  EXPECT_EQ(e.cursor(), Pos(2, 1));
}

TEST_F(Search, TheFoundLineBecomesTheTopRow) {
  std::vector<FormLine> form;
  for (int i = 1; i <= 60; ++i) form.push_back({i == 8 || i == 50 ? "find me" : "line", "", 0});
  build(form);
  at(3, 0);
  search("find");
  EXPECT_EQ(cursor(), Pos(8, 0));  // visible already, and still made the top row
  EXPECT_EQ(state.view.cursorRow, 2);
  EXPECT_EQ(state.view.topLineHead, lineHeadAt(state.document, 8));
  again();
  EXPECT_EQ(cursor(), Pos(50, 0));
  EXPECT_EQ(state.view.topLineHead, lineHeadAt(state.document, 50));
  beginKey();
  EXPECT_EQ(state.view.topLine, 50);
}

TEST_F(Search, NothingAfterTheCursorOrAnEmptyTextBeeps) {
  build({{"abc", "", 0}, {"def", "", 0}});
  at(2, 1);
  search("abc");
  EXPECT_EQ(cursor(), Pos(2, 1));
  EXPECT_EQ(console.tones, 1);
  search("");
  EXPECT_EQ(cursor(), Pos(2, 1));
  EXPECT_EQ(console.tones, 2);
}

TEST_F(Search, ReplaceAll) {
  struct Case {
    const char* name;
    std::vector<FormLine> form;
    Pos start;
    std::string text, with;
    std::vector<FormLine> result;
    Pos cursor;
  };
  const std::vector<Case> cases{
      {"longer", {{"aaa", "", 0}}, {1, 0}, "a", "bb", {{"bbbbbb", "", 0}}, {1, 6}},
      {"from the cursor on, over lines",
       {{"xa xa", "", 0}, {"xa", "", 0}},
       {1, 1},
       "xa",
       "yyy",
       {{"xa yyy", "", 0}, {"yyy", "", 0}},
       {2, 3}},
      {"empty replacement", {{"a-b-c", "", 0}, {"--", "", 0}}, {1, 0}, "-", "", {{"abc", "", 0}, {"", "", 0}}, {2, 0}},
      {"replacement holding the text", {{"aXa", "", 0}}, {1, 0}, "a", "aa", {{"aaXaa", "", 0}}, {1, 5}},
      {"inside a bounded field, longer",
       {{"ab12cd::z", "111111330", 0}},
       {1, 0},
       "12",
       "999",
       {{"ab999c::z", "111111330", 0}},
       {1, 5}},
      {"inside a bounded field, empty",
       {{"ab12cd::z", "111111330", 0}},
       {1, 0},
       "12",
       "",
       {{"abcd  ::z", "111111330", 0}},
       {1, 2}},
      {"header cells untouched in fill mode",
       {{"a:a:a", "13130", 0}},
       {1, 0},
       "a",
       "b",
       {{"b:b:b", "13130", 0}},
       {1, 5}},
      // Deleting spaces from a field that holds only spaces from there on would
      // bring them back forever; such matches are passed over.
      {"spaces in a bounded field",
       {{"a b  ::x", "11111330", 0}, {"y  z", "", 0}},
       {1, 0},
       " ",
       "",
       {{"ab   ::x", "11111330", 0}, {"yz", "", 0}},
       {2, 1}},
  };
  for (const Case& c : cases) {
    Searcher e;
    e.build(c.form, false, 2);
    e.at(c.start.first, c.start.second);
    e.replace(c.text, c.with);
    EXPECT_EQ(readForm(e.state), filled(c.result)) << c.name << "\n" << describe(readForm(e.state));
    EXPECT_EQ(e.cursor(), c.cursor) << c.name;
    EXPECT_EQ(e.console.tones, 1) << c.name;  // the failed last search
    EXPECT_TRUE(e.state.document.modified) << c.name;
  }
}

TEST_F(Search, EnterSearchesOrReplacesByTheActiveField) {
  build({{"abab", "", 0}});
  at(1, 0);
  replace("b", "c", keys::kEnter);  // Enter in the search field: a search
  EXPECT_EQ(readForm(state)[0].text, "abab");
  EXPECT_EQ(cursor(), Pos(1, 1));
  console.press({keys::kDown, keys::kEnter});
  key(searchCommand);  // Enter in the replace field: replace from the cursor on
  EXPECT_EQ(readForm(state)[0].text, "acac");
}

TEST_F(Search, ReplacingNothingFoundLeavesTheFormUnmodified) {
  build({{"a  ::x", "111330", 0}});
  at(1, 0);
  replace(" ", "");
  EXPECT_EQ(readForm(state), filled({{"a  ::x", "111330", 0}}));
  EXPECT_FALSE(state.document.modified);
  EXPECT_EQ(console.tones, 1);
}

}  // namespace
}  // namespace kelmet::testing
