// The selection as Shift motions make it: growing, shrinking, crossing its anchor,
// and starting anew after a plain motion or a header crossing.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "kelmet/commands/motion.h"
#include "tests/support/key_driver.h"

namespace kelmet::testing {
namespace {

struct Step {
  Command command;
  bool selecting;
};
const Step shiftRight{rightCommand, true}, shiftLeft{leftCommand, true}, shiftDown{downCommand, true},
    shiftUp{upCommand, true}, shiftHome{homeCommand, true}, shiftEnd{endCommand, true},
    plainRight{rightCommand, false};

struct UpdateCase {
  const char* name;
  std::vector<FormLine> form;
  bool layout;
  Editor::Pos start;
  std::vector<Step> steps;
  Editor::Pos selStart, selEnd, cursor;
  friend void PrintTo(const UpdateCase& c, std::ostream* out) { *out << c.name; }
};

class SelectionUpdateTest : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(SelectionUpdateTest, MarksFollowTheCursor) {
  const UpdateCase& c = GetParam();
  Editor e;
  e.build(c.form, c.layout);
  e.at(c.start.first, c.start.second);
  for (const Step& step : c.steps) e.key(step.command, step.selecting);
  e.beginKey();
  EXPECT_EQ(e.selStart(), c.selStart) << c.name;
  EXPECT_EQ(e.selEnd(), c.selEnd) << c.name;
  EXPECT_EQ(e.cursor(), c.cursor) << c.name;
}

const std::vector<FormLine> kPlain{{"abcdefgh", "", 0}, {"ijklmnop", "", 0}, {"qrstuvwx", "", 0}};
const std::vector<FormLine> kHeaders{{"ab::cdef", "11330000", 0}};

INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionUpdateTest,
    ::testing::Values(
        UpdateCase{"grows right", kPlain, true, {1, 2}, {shiftRight, shiftRight, shiftRight}, {1, 2}, {1, 5}, {1, 5}},
        UpdateCase{"shrinks and crosses its anchor on a line", kPlain, true, {1, 2},
                   {shiftRight, shiftRight, shiftLeft, shiftLeft, shiftLeft}, {1, 1}, {1, 2}, {1, 1}},
        UpdateCase{"grows left from the start", kPlain, true, {1, 4}, {shiftLeft, shiftLeft}, {1, 2}, {1, 4}, {1, 2}},
        UpdateCase{"crosses its anchor over lines", kPlain, true, {2, 3}, {shiftDown, shiftUp, shiftUp}, {1, 3}, {2, 3},
                   {1, 3}},
        UpdateCase{"grows over lines", kPlain, true, {1, 6}, {shiftDown, shiftDown, shiftLeft}, {1, 6}, {3, 5}, {3, 5}},
        UpdateCase{"shrinks to empty", kPlain, true, {1, 3}, {shiftRight, shiftLeft}, {1, 3}, {1, 3}, {1, 3}},
        // A plain Right keeps the highlight; the next Shift motion starts from
        // where the cursor stood before that key.
        UpdateCase{"plain motion, then a new selection", kPlain, true, {1, 0},
                   {shiftRight, shiftRight, plainRight, shiftRight}, {1, 3}, {1, 4}, {1, 4}},
        UpdateCase{"plain motion keeps the marks", kPlain, true, {1, 0}, {shiftRight, shiftRight, plainRight}, {1, 0},
                   {1, 2}, {1, 3}},
        // Fill mode: crossing the header leaves the marks; the next Shift motion
        // starts a new selection at its own start.
        UpdateCase{"header crossing keeps the marks", kHeaders, false, {1, 0}, {shiftRight, shiftRight}, {1, 0}, {1, 1},
                   {1, 4}},
        UpdateCase{"after a header crossing a new selection starts", kHeaders, false, {1, 0},
                   {shiftRight, shiftRight, shiftRight, shiftRight}, {1, 4}, {1, 6}, {1, 6}},
        // Home across a header re-anchors at the field it lands in.
        UpdateCase{"Home re-anchors after a header", kHeaders, false, {1, 7}, {shiftLeft, shiftHome}, {1, 0}, {1, 2},
                   {1, 0}},
        UpdateCase{"End selects to the line end", kPlain, true, {2, 5}, {shiftEnd}, {2, 5}, {2, 8}, {2, 8}}),
    [](const ::testing::TestParamInfo<UpdateCase>& info) {
      std::string name = info.param.name;
      for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

}  // namespace
}  // namespace kelmet::testing
