// Every row of the key map (and the typing rule) run on a form in a handful of
// situations, held to what its row says it changes: nothing, the cursor only,
// cells of the cursor's line or lines; and whatever it changed, one undo gives
// the form back and one redo the changed form again. A command that changes the
// form without recording its step in the history fails here.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kelmet/document/editor_state.h"
#include "kelmet/document/history.h"
#include "kelmet/io/key_code.h"
#include "kelmet/shell/key_map.h"
#include "tests/support/editor_harness.h"

namespace kelmet::testing {
namespace {

const std::vector<FormLine> kForm = mixedForm();

constexpr KeyCode k(char c) { return static_cast<KeyCode>(static_cast<unsigned char>(c)); }

// Keys from the start that set up a situation. Each ends with its step closed,
// so that the key under test makes a step of its own.
struct Situation {
  const char* name;
  std::vector<KeyCode> keys;
};

const Situation kSituations[] = {
    {"fill mode, on the first field", {}},
    {"fill mode, in a bounded field after typing", {keys::kDown, k('1'), k('2'), keys::kLeft}},
    {"fill mode, overwriting", {keys::kIns, keys::kDown, keys::kDown}},
    {"layout mode, inside a line", {keys::kF6, keys::kDown, keys::kDown, keys::kRight, keys::kRight}},
    {"layout mode, a selection over lines",
     {keys::kF6, keys::kCtrlHome, keys::kDown, keys::kShiftRight, keys::kShiftRight, keys::kShiftDown}},
    {"layout mode, the cut buffer filled",
     {keys::kF6, keys::kCtrlHome, keys::kShiftRight, keys::kShiftRight, keys::kShiftRight, keys::kCtrlIns,
      keys::kDown, keys::kEnd}},
    {"layout mode, at a line's start", {keys::kF6, keys::kDown, keys::kHome}},
    {"layout mode, at the form's end", {keys::kF6, keys::kCtrlEnd, keys::kEnd}},
    {"layout mode, after an undo", {keys::kF6, keys::kDown, keys::kDown, keys::kDown, k('x'), keys::kAltBackspace}},
};

// A key as the user gives it: the prompts get the keys that finish them.
void pressRow(ScriptedConsole& console, KeyCode key) {
  switch (key) {
    case keys::kF3:  // every 'a' from the cursor on replaced by 'X'
      console.press({keys::kF3, k('a'), keys::kDown, k('X'), keys::kF4});
      break;
    case keys::kEsc:  // the exit prompt of a modified form closed again
    case keys::kF1:   // the help closed
      console.press({key, keys::kEsc});
      break;
    case keys::kMouse:  // a click on a cell of line 3
      console.terminal("\x1b[<0;3;4M\x1b[<0;3;4m");
      break;
    default:
      console.press(key);
  }
}

std::string keyName(KeyCode key) {
  char name[16];
  std::snprintf(name, sizeof name, "key 0x%04X", key);
  return name;
}

struct Snapshot {
  std::vector<FormLine> form;
  FormPosition cursor;
  std::int64_t stepNumber;  // which state of the history the form is
  bool modified;
};

Snapshot snapshot(const EditorState& state) {
  const DocumentState& document = state.document;
  const History& history = document.history;
  return {readForm(state), FormPosition{document.cursorLine, document.cursorColumn},
          history.firstNumber + static_cast<std::int64_t>(history.applied), document.modified};
}

struct Row {
  KeyCode key;
  FormChange change;
};

std::vector<Row> rows() {
  std::vector<Row> all;
  for (const KeyBinding& binding : keyMap()) all.push_back({binding.key, binding.change});
  all.push_back({k('a'), kTypingChange});
  all.push_back({keys::kF5, kTypingChange});
  return all;
}

// One row in one situation; true when it changed the form.
bool runRow(const Row& row, const Situation& situation) {
  SCOPED_TRACE(keyName(row.key) + ", " + situation.name);
  EditorHarness h;
  h.writeForm(kForm);
  for (KeyCode key : situation.keys) h.console.press(key);
  if (h.start()) {
    ADD_FAILURE() << "the situation ended the program";
    return false;
  }
  const Snapshot before = snapshot(h.state);
  pressRow(h.console, row.key);
  const bool ended = h.resume().has_value();
  const Snapshot after = snapshot(h.state);

  switch (row.change) {
    case FormChange::nothing:
      EXPECT_EQ(after.cursor, before.cursor) << "the cursor moved";
      [[fallthrough]];
    case FormChange::cursor:
      EXPECT_EQ(after.form, before.form) << describe(after.form);
      EXPECT_EQ(after.stepNumber, before.stepNumber) << "a step was recorded";
      break;
    case FormChange::cells: {
      EXPECT_EQ(after.form.size(), before.form.size()) << describe(after.form);
      for (std::size_t line = 0; line < before.form.size() && line < after.form.size(); ++line)
        if (static_cast<std::int32_t>(line) + 1 != before.cursor.line) {
          EXPECT_EQ(after.form[line], before.form[line]) << "line " << line + 1 << " is not the cursor's";
        }
      break;
    }
    case FormChange::lines:
    case FormChange::history:
      break;
  }
  if (after.form == before.form) return false;
  if (ended) {
    ADD_FAILURE() << "the program ended after changing the form";
    return true;
  }
  // Undo and redo, or for undo and redo themselves the other one and then the row again.
  const bool replays = row.change == FormChange::history;
  const KeyCode back = replays && row.key == keys::kAltBackspace ? keys::kF4 : keys::kAltBackspace;
  const KeyCode forth = replays ? row.key : keys::kF4;
  h.console.press(back);
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(readForm(h.state), before.form) << "not given back by " << keyName(back) << ":\n"
                                            << describe(readForm(h.state));
  EXPECT_EQ(h.state.document.modified, before.modified);
  h.console.press(forth);
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(readForm(h.state), after.form) << "not done again by " << keyName(forth) << ":\n"
                                           << describe(readForm(h.state));
  return true;
}

TEST(KeyMapChanges, EveryRowChangesWhatItSaysAndUndoGivesTheFormBack) {
  for (const Row& row : rows()) {
    bool changedSomewhere = false;
    for (const Situation& situation : kSituations) changedSomewhere |= runRow(row, situation);
    // A row that says it changes the form must do so somewhere here, or the
    // situations do not try it.
    if (row.change != FormChange::nothing && row.change != FormChange::cursor) {
      EXPECT_TRUE(changedSomewhere) << keyName(row.key) << " changed the form in no situation";
    }
  }
}

}  // namespace
}  // namespace kelmet::testing
