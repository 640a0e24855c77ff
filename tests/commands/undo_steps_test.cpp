// What one step of the history is (a table of key sequences and the number of
// undos that take them back), and what undo and redo do around it: the saved
// point and modified, redo dropped by a new change, the cursor and the window put
// back, the cut buffer left alone, the beep, running out of history memory, the
// bound.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kelmet/document/editor_state.h"
#include "kelmet/document/history.h"
#include "kelmet/io/key_code.h"
#include "kelmet/io/texts.h"
#include "tests/support/editor_harness.h"
#include "tests/support/invariants.h"

namespace kelmet::testing {
namespace {

const std::vector<FormLine> kForm = mixedForm();

// A line as an attribute file may hold it, not normalised: an unbounded label
// run before a bounded field, so that a deletion in the label runs into the
// field, which closes up, and typing after it goes into the field.
const std::vector<FormLine> kUnnormalisedForm = {
    {"ab:cdef", "2221111", 0},
};

struct StepCase {
  const char* name;
  bool layout;
  std::vector<KeyCode> keys;
  int steps;  // undos until nothing is left to undo
  const std::vector<FormLine>* form = &kForm;
};

void PrintTo(const StepCase& c, std::ostream* out) { *out << c.name; }

constexpr KeyCode k(char c) { return static_cast<KeyCode>(static_cast<unsigned char>(c)); }

const StepCase kStepCases[] = {
    {"TypedWordIsOneStep", false, {k('a'), k('b'), k('c')}, 1},
    {"TypingMotionTypingAreTwo", false, {k('a'), k('b'), keys::kLeft, k('c')}, 2},
    {"TypingAcrossFieldsIsOne", false, {keys::kDown, k('1'), k('2'), k('3'), k('4'), k('5'), k('6'), k('7')}, 1},
    {"F5TypesWithinTheRun", false, {k('a'), keys::kF5, k('b')}, 1},
    {"InsBetweenTypingEndsTheStep", false, {k('a'), keys::kIns, k('b')}, 2},
    {"DelRunAtOnePlaceIsOne", true, {keys::kDown, keys::kDown, keys::kDown, keys::kDel, keys::kDel, keys::kDel}, 1},
    {"BackspaceRunIsOne", false, {k('a'), k('b'), k('c'), keys::kBackspace, keys::kBackspace}, 2},
    // Del and Backspace runs at the same place stay apart, either way round.
    {"DelRunThenBackspaceRunAreTwo",
     true,
     {keys::kDown, keys::kDown, keys::kDown, keys::kEnd, keys::kLeft, keys::kLeft, keys::kDel, keys::kDel,
      keys::kBackspace, keys::kBackspace},
     2},
    {"BackspaceRunThenDelRunAreTwo",
     true,
     {keys::kDown, keys::kDown, keys::kDown, keys::kEnd, keys::kLeft, keys::kBackspace, keys::kBackspace, keys::kDel,
      keys::kDel},
     2},
    {"EnterAndCtrlYAreOneEach", true, {keys::kEnd, keys::kEnter, keys::kCtrlY, keys::kCtrlY}, 3},
    {"CutAndPasteAreOneEach",
     true,
     {keys::kDown, keys::kShiftRight, keys::kShiftRight, keys::kShiftDel, keys::kShiftIns, keys::kShiftIns},
     3},
    {"SelectionDeleteIsOne", true, {keys::kShiftDown, keys::kShiftDown, keys::kCtrlDel}, 1},
    {"MarkingIsOne", true, {keys::kShiftRight, keys::kShiftRight, keys::kF8, keys::kF7}, 2},
    {"ReplaceAllIsOne", false, {keys::kF3, k('a'), keys::kDown, k('x'), k('y'), keys::kF4}, 1},
    {"ReplaceAllInLayoutIsOne", true, {keys::kF3, k('a'), keys::kDown, keys::kF4}, 1},
    {"ReplaceRunningIntoABoundedRun", true, {keys::kHome, keys::kF3, k('b'), k(':'), k('c'), keys::kDown, keys::kF4}, 1,
     &kUnnormalisedForm},
    {"ReplacementTypedIntoABoundedRun",
     true,
     {keys::kHome, keys::kF3, k('a'), k('b'), k(':'), keys::kDown, k('x'), k('y'), keys::kF4},
     1,
     &kUnnormalisedForm},
    {"MotionsSearchAndCopyAreNone",
     true,
     {keys::kDown, keys::kShiftRight, keys::kCtrlIns, keys::kF3, k('a'), keys::kF3, keys::kF6, keys::kF6},
     0},
};

class UndoSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(UndoSteps, UndoneOneByOneBackToTheLoadedForm) {
  const StepCase& c = GetParam();
  EditorHarness h;
  h.writeForm(*c.form);
  if (c.layout) h.console.press(keys::kF6);
  ASSERT_FALSE(h.start());
  for (KeyCode key : c.keys) h.console.press(key);
  ASSERT_FALSE(h.resume());
  const std::vector<FormLine> edited = readForm(h.state);
  int steps = 0;
  for (; canUndo(h.state) && steps <= c.steps; ++steps) {
    h.console.press(keys::kAltBackspace);
    ASSERT_FALSE(h.resume());
  }
  EXPECT_EQ(steps, c.steps);
  EXPECT_EQ(readForm(h.state), *c.form) << describe(readForm(h.state));
  EXPECT_FALSE(h.state.document.modified);
  for (int i = 0; i < steps; ++i) h.console.press(keys::kF4);
  ASSERT_FALSE(h.resume());
  EXPECT_EQ(readForm(h.state), edited) << describe(readForm(h.state));
  EXPECT_TRUE(checkInvariants(h.state, c.form != &kUnnormalisedForm));
}

INSTANTIATE_TEST_SUITE_P(Keys, UndoSteps, ::testing::ValuesIn(kStepCases),
                         [](const ::testing::TestParamInfo<StepCase>& info) { return info.param.name; });

std::string markerCells(const ScriptedConsole& console) { return console.rowText(25).substr(12, 9); }

class UndoTest : public ::testing::Test {
 protected:
  void start(bool layout = false, const std::vector<FormLine>& form = kForm) {
    h.writeForm(form);
    if (layout) h.console.press(keys::kF6);
    ASSERT_FALSE(h.start());
  }
  void press(std::initializer_list<KeyCode> keys) {
    h.console.press(keys);
    ASSERT_FALSE(h.resume());
  }
  EditorHarness h;
};

TEST_F(UndoTest, UndoBackToTheSavedFormShowsItUnmodified) {
  start();
  press({k('a'), k('b'), keys::kF2, k('c')});
  const std::string saved = *readFile(h.textPath);
  EXPECT_TRUE(h.state.document.modified);
  press({keys::kAltBackspace});
  EXPECT_FALSE(h.state.document.modified);
  EXPECT_EQ(markerCells(h.console), std::string(9, ' '));
  press({keys::kAltBackspace});  // before the save: differs from the file again
  EXPECT_TRUE(h.state.document.modified);
  EXPECT_EQ(markerCells(h.console), std::string(texts::kModifiedMarker));
  press({keys::kF4});
  EXPECT_FALSE(h.state.document.modified);
  EXPECT_EQ(*readFile(h.textPath), saved);  // undo and redo wrote nothing
  h.console.press(keys::kEsc);
  EXPECT_EQ(h.resume(), 27);  // unmodified: Esc leaves without the prompt
}

TEST_F(UndoTest, ChangeAfterUndoDropsRedo) {
  start();
  press({k('a'), keys::kLeft, k('b'), keys::kAltBackspace, k('c')});
  const int tones = h.console.tones;
  press({keys::kF4});
  EXPECT_EQ(h.console.tones, tones + 1);  // nothing to redo
  EXPECT_EQ(readForm(h.state)[0].text, "Name:ca");
  press({keys::kAltBackspace, keys::kAltBackspace});
  EXPECT_EQ(readForm(h.state), kForm);
}

TEST_F(UndoTest, NothingToUndoOrRedoBeepsOnceAndChangesNothing) {
  start();
  press({keys::kAltBackspace});
  EXPECT_EQ(h.console.tones, 1);
  press({keys::kF4});
  EXPECT_EQ(h.console.tones, 2);
  EXPECT_EQ(readForm(h.state), kForm);
  EXPECT_FALSE(h.state.document.modified);
}

// Ctrl-Y far down, then back to the top: undo brings the line back and the
// cursor to where it stood, the window scrolled to show it; the selection is
// cleared and the cut buffer keeps what was cut.
TEST_F(UndoTest, UndoPutsTheCursorBackAndScrollsToIt) {
  std::vector<FormLine> form;
  for (int i = 1; i <= 60; ++i) form.push_back({"line " + std::to_string(i), std::string(5 + (i > 9) + 1, '0'), 0});
  start(true, form);
  for (int i = 1; i < 50; ++i) h.console.press(keys::kDown);
  press({keys::kRight, keys::kShiftRight, keys::kShiftRight, keys::kShiftDel, keys::kCtrlY, keys::kCtrlHome,
         keys::kShiftRight});
  ASSERT_EQ(h.state.document.cursorLine, 1);
  press({keys::kAltBackspace});
  EXPECT_EQ(readForm(h.state)[49].text, "le 50");
  EXPECT_EQ(h.state.document.cursorLine, 50);
  EXPECT_EQ(h.state.document.cursorColumn, 1);
  EXPECT_LE(h.state.view.topLine, 50);
  EXPECT_GE(h.state.view.topLine + 22, 50);
  EXPECT_EQ(h.state.document.selStart, h.state.document.selEnd);
  EXPECT_TRUE(checkStore(h.state, InvariantOptions{.window = true}));
  press({keys::kAltBackspace});
  EXPECT_EQ(readForm(h.state), form);
  press({keys::kEnd, keys::kShiftIns});  // the cut buffer still holds "in"
  EXPECT_EQ(readForm(h.state)[49].text, "line 50in");
}

// A label line deleted in layout mode and brought back in fill mode: the cursor
// from before the deletion stood on the label, and goes on to the next field.
TEST_F(UndoTest, UndoInFillModeKeepsTheCursorOffLabels) {
  start(true);
  press({keys::kDown, keys::kCtrlY, keys::kF6, keys::kAltBackspace});
  EXPECT_EQ(readForm(h.state), kForm);
  EXPECT_EQ(h.state.document.cursorLine, 3);
  EXPECT_EQ(h.state.document.cursorColumn, 4);  // the Tel field
}

// Out of memory for the history: the edit goes on, no emergency dump; the
// history starts again with the next step, and the saved point is out of reach.
TEST_F(UndoTest, HistoryMemoryRunningOutDropsTheHistoryOnly) {
  start();
  press({k('a'), keys::kLeft});
  h.state.document.history.allocationsBeforeFailure = 0;
  press({k('x')});
  EXPECT_EQ(readForm(h.state)[0].text, "Name:xa");
  EXPECT_FALSE(std::filesystem::exists(h.dir + "/KMT1.ABR"));
  EXPECT_FALSE(canUndo(h.state));
  h.state.document.history.allocationsBeforeFailure = -1;
  press({keys::kLeft, k('y'), keys::kAltBackspace});
  EXPECT_EQ(readForm(h.state)[0].text, "Name:xa");
  EXPECT_TRUE(h.state.document.modified);
  EXPECT_TRUE(checkInvariants(h.state));
}

// Past the bound the oldest steps are forgotten; what is kept still undoes.
TEST_F(UndoTest, PastTheBoundTheOldestStepsGo) {
  start(true);
  h.state.document.history.byteLimit = 1000;
  h.console.press(keys::kEnd);
  for (int i = 0; i < 60; ++i) h.console.press({k('a'), keys::kLeft});
  ASSERT_FALSE(h.resume());
  EXPECT_LE(historyBytes(h.state), 1000u);
  int undone = 0;
  while (canUndo(h.state)) {
    press({keys::kAltBackspace});
    ++undone;
  }
  EXPECT_GT(undone, 0);
  EXPECT_LT(undone, 60);
  EXPECT_EQ(readForm(h.state)[0].text, "Name:" + std::string(60 - undone, 'a'));
  EXPECT_TRUE(h.state.document.modified);
}

}  // namespace
}  // namespace kelmet::testing
