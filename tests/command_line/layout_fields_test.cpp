// A line designed in layout mode through the editor's keys, saved, and read back
// with --fields: a label at a line's end closes the line only when its selection
// runs across the line's end, onto the next line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kelmet/io/key_code.h"
#include "tests/support/editor_harness.h"
#include "tests/zorvan/program_runner.h"

namespace kelmet::testing {
namespace {

using namespace keys;

// Typed on an empty line, "Сумма: ___ руб." is field cells; "Сумма: " becomes a
// label with F7, which leaves the cursor at the selection's start. Then the label
// after the field: from its space up to the line's end only, or across the line's
// end to the start of the next line; only the second closes the line's end, so
// that no field follows "руб.".
TEST(LayoutFields, ALineEndedWithALabelHasNoFieldAfterIt) {
  struct {
    const char* name;
    std::vector<KeyCode> selectToTheEnd;
    std::string attributes;
    std::uint8_t endOfLine;
    std::string fields;
  } cases[] = {
      {"across the line's end", {kShiftDown, kShiftHome}, "333333311122222", 2,
       R"(  {"line": 1, "column": 8, "width": 3, "label": "Сумма:", "value": "___"})"},
      {"up to the line's end only", {kShiftEnd}, "333333311133333", 0,
       R"(  {"line": 1, "column": 8, "width": 3, "label": "Сумма:", "value": "___"},)"
       "\n"
       R"(  {"line": 1, "column": 16, "width": 0, "label": "руб.", "value": ""})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorHarness h;
    h.writeForm({{"", "", 0}, {"", "", 2}});
    ASSERT_FALSE(h.start());
    h.console.press(kF6);
    h.console.type(cp866("Сумма: ___ руб."));
    h.console.press(kHome);
    for (int i = 0; i < 7; ++i) h.console.press(kShiftRight);
    h.console.press(kF7);
    ASSERT_FALSE(h.resume());
    EXPECT_EQ(readForm(h.state)[0], (FormLine{cp866("Сумма: ___ руб."), "333333300000000", 0}));
    EXPECT_EQ(h.state.document.cursorColumn, 0);

    for (int i = 0; i < 10; ++i) h.console.press(kRight);
    for (KeyCode key : c.selectToTheEnd) h.console.press(key);
    h.console.press(kF7);
    ASSERT_FALSE(h.resume());
    EXPECT_EQ(readForm(h.state)[0], (FormLine{cp866("Сумма: ___ руб."), c.attributes, c.endOfLine}));
    EXPECT_EQ(readForm(h.state)[1], (FormLine{"", "", 2}));
    EXPECT_EQ(h.state.document.cursorLine, 1);
    EXPECT_EQ(h.state.document.cursorColumn, 10);

    h.console.press({kEsc, kF2});
    ASSERT_EQ(h.resume(), 0);
    zorvan::testing::RunOptions options;
    options.program = KELMET_BINARY_DIR "/kelmet/kelmet";
    const auto fields = zorvan::testing::runProgram(h.dir, {"--fields", "form.txt"}, options);
    EXPECT_EQ(fields.status, 0) << fields.err;
    EXPECT_EQ(fields.out, "[\n{\"file\": \"form.txt\", \"fields\": [\n" + c.fields + "\n]}\n]\n");
  }
}

}  // namespace
}  // namespace kelmet::testing
