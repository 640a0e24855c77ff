// Running and checking the command tables' key cases.
#include "tests/support/key_case.h"

#include <cctype>

#include "kelmet/document/editor_state.h"
#include "tests/support/invariants.h"

namespace kelmet::testing {

// Runs a KeyCase and checks how it ends, either as commands on an Editor or as key codes through a
// whole EditorHarness. Both ways set up the form, feed the keys and finish in expectCaseEnd, so a
// case demands the same end state whichever way it runs.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

std::string keyCaseName(const ::testing::TestParamInfo<KeyCase>& info) {
  std::string name = info.param.name;
  // gtest wants parameter names of letters, digits and underscores, and no two alike: "A-b" and "A
  // b" would both become "A_b". The cast is needed because isalnum is undefined for negative
  // values.
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

std::vector<FormLine> formAfter(const KeyCase& c) { return filled(c.after.empty() ? c.form : c.after); }

std::int32_t formSize(const std::vector<FormLine>& lines) {
  // The last line has no break, so its two bytes come off at the end: "ab" and "c" give 4 + 3 - 2
  // = 5. The list needs at least one line.
  std::int32_t size = 0;
  for (const FormLine& line : lines) size += static_cast<std::int32_t>(line.text.size()) + 2;
  return size - 2;
}

namespace {

// What every case states about the editor after its keys.
void expectCaseEnd(const EditorState& state, const ScriptedConsole& console, const KeyCase& c, bool normalised) {
  const std::vector<FormLine> after = formAfter(c);
  EXPECT_EQ(readForm(state), after) << describe(readForm(state));
  // Only an empty after demands an unmodified document; a case that spells out the same form again
  // leaves the flag unchecked.
  if (c.after.empty()) {
    EXPECT_FALSE(state.document.modified);
  }
  EXPECT_EQ(state.document.lineCount, static_cast<std::int32_t>(after.size()));
  EXPECT_EQ(state.document.charCount, formSize(after));
  EXPECT_EQ((Editor::Pos{state.document.cursorLine, state.document.cursorColumn}), c.cursorAfter);
  EXPECT_EQ(console.tones, c.beeps);
  if (c.marks) {
    EXPECT_EQ((Editor::Pos{state.document.selStart.line, state.document.selStart.column}), c.marks->first);
    EXPECT_EQ((Editor::Pos{state.document.selEnd.line, state.document.selEnd.column}), c.marks->second);
  }
  InvariantOptions window;
  window.window = true;
  window.normalised = normalised;
  EXPECT_TRUE(checkStore(state, window));
}

}  // namespace

void runKeyCase(Editor& e, const KeyCase& c) {
  SCOPED_TRACE(c.name);
  e.build(c.form, c.layout, c.chunkCells);
  e.at(c.cursor.first, c.cursor.second, c.topLine);
  if (c.selection) {
    e.select({c.selection->first.first, c.selection->first.second},
             {c.selection->second.first, c.selection->second.second});
  }
  e.state.view.refreshRows = kInfoLineOnly;
  for (const Key& key : c.keys) {
    ASSERT_NE(key.command, nullptr) << "key code " << key.code << ": a key code needs the whole editor";
    e.key(key.command, key.selecting);
  }
  // Begins one more key without a command, so that the marks are compared as the next key finds
  // them, not as the last command left them.
  e.beginKey();
  expectCaseEnd(e.state, e.console, c, e.normalised);
}

void runKeyCaseInEditor(EditorHarness& h, const KeyCase& c) {
  SCOPED_TRACE(c.name);
  ASSERT_EQ(c.topLine, 1) << "start-up shows the form from its first line";
  ASSERT_EQ(c.chunkCells, kChunkCapacity) << "loading fills the chunks";
  ASSERT_FALSE(c.selection) << "start-up selects nothing";
  h.writeForm(c.form);
  if (c.layout) h.console.press(keys::kF6);
  ASSERT_FALSE(h.start().has_value());
  ASSERT_EQ((Editor::Pos{h.state.document.cursorLine, h.state.document.cursorColumn}), c.cursor) << "start-up put the cursor elsewhere";
  for (const Key& key : c.keys) {
    ASSERT_EQ(key.command, nullptr) << "the whole editor takes key codes";
    h.console.press(key.code);
  }
  // The presses above only queue events, so the end state can be checked only after this.
  ASSERT_FALSE(h.resume().has_value());
  // Normalised runs are demanded whatever the form was, unlike in runKeyCase, which goes by what
  // build() found.
  expectCaseEnd(h.state, h.console, c, true);
}

}  // namespace kelmet::testing
