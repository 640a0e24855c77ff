// Running and checking the command tables' key cases.
#include "tests/support/key_case.h"

#include <cctype>

#include "kelmet/document/editor_state.h"
#include "tests/support/invariants.h"

namespace kelmet::testing {

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

std::string keyCaseName(const ::testing::TestParamInfo<KeyCase>& info) {
  std::string name = info.param.name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

std::vector<FormLine> formAfter(const KeyCase& c) { return filled(c.after.empty() ? c.form : c.after); }

std::int32_t formSize(const std::vector<FormLine>& lines) {
  std::int32_t size = 0;
  for (const FormLine& line : lines) size += static_cast<std::int32_t>(line.text.size()) + 2;
  return size - 2;
}

void runKeyCase(Editor& e, const KeyCase& c) {
  SCOPED_TRACE(c.name);
  e.build(c.form, c.layout, c.chunkCells);
  e.at(c.cursor.first, c.cursor.second, c.topLine);
  if (c.selection) {
    e.select({c.selection->first.first, c.selection->first.second},
             {c.selection->second.first, c.selection->second.second});
  }
  e.state.refreshRows = kInfoLineOnly;
  for (const Key& key : c.keys) e.key(key.command, key.selecting);
  e.beginKey();

  const std::vector<FormLine> after = formAfter(c);
  EXPECT_EQ(readForm(e.state), after) << describe(readForm(e.state));
  if (c.after.empty()) {
    EXPECT_FALSE(e.state.modified);
  }
  EXPECT_EQ(e.state.lineCount, static_cast<std::int32_t>(after.size()));
  EXPECT_EQ(e.state.charCount, formSize(after));
  EXPECT_EQ(e.cursor(), c.cursorAfter);
  EXPECT_EQ(e.console.tones, c.beeps);
  if (c.marks) {
    EXPECT_EQ(e.selStart(), c.marks->first);
    EXPECT_EQ(e.selEnd(), c.marks->second);
  }
  InvariantOptions window;
  window.window = true;
  window.normalised = e.normalised;
  EXPECT_TRUE(checkStore(e.state, window));
}

}  // namespace kelmet::testing
