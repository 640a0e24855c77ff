// The selection as Shift motions make it: growing, shrinking, crossing its anchor,
// and starting anew after a plain motion or a header crossing.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "kelmet/commands/motion.h"
#include "tests/support/key_case.h"

namespace kelmet::testing {
namespace {

const Key shiftRight = shifted(rightCommand), shiftLeft = shifted(leftCommand), shiftDown = shifted(downCommand),
          shiftUp = shifted(upCommand), shiftHome = shifted(homeCommand), shiftEnd = shifted(endCommand),
          plainRight = rightCommand;

// Shift motions from a cursor with no selection: the marks, and the cursor,
// as the key after them finds them; the form stays as it was.
KeyCase selecting(const char* name, const std::vector<FormLine>& form, bool layout, Editor::Pos start,
                  std::vector<Key> keys, Editor::Pos selStart, Editor::Pos selEnd, Editor::Pos cursor) {
  KeyCase c{name, form, layout, start, std::move(keys), {}, cursor, 0};
  c.marks = Marks{selStart, selEnd};
  return c;
}

class SelectionUpdateTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SelectionUpdateTest, MarksFollowTheCursor) {
  Editor e;
  runKeyCase(e, GetParam());
}

const std::vector<FormLine> kPlain{{"abcdefgh", "", 0}, {"ijklmnop", "", 0}, {"qrstuvwx", "", 0}};
const std::vector<FormLine> kHeaders{{"ab::cdef", "11330000", 0}};

INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionUpdateTest,
    ::testing::Values(
        selecting("grows right", kPlain, true, {1, 2}, {shiftRight, shiftRight, shiftRight}, {1, 2}, {1, 5}, {1, 5}),
        selecting("shrinks and crosses its anchor on a line", kPlain, true, {1, 2},
                  {shiftRight, shiftRight, shiftLeft, shiftLeft, shiftLeft}, {1, 1}, {1, 2}, {1, 1}),
        selecting("grows left from the start", kPlain, true, {1, 4}, {shiftLeft, shiftLeft}, {1, 2}, {1, 4}, {1, 2}),
        selecting("crosses its anchor over lines", kPlain, true, {2, 3}, {shiftDown, shiftUp, shiftUp}, {1, 3}, {2, 3},
                  {1, 3}),
        selecting("grows over lines", kPlain, true, {1, 6}, {shiftDown, shiftDown, shiftLeft}, {1, 6}, {3, 5}, {3, 5}),
        selecting("shrinks to empty", kPlain, true, {1, 3}, {shiftRight, shiftLeft}, {1, 3}, {1, 3}, {1, 3}),
        // A plain Right keeps the highlight; the next Shift motion starts from
        // where the cursor stood before that key.
        selecting("plain motion, then a new selection", kPlain, true, {1, 0},
                  {shiftRight, shiftRight, plainRight, shiftRight}, {1, 3}, {1, 4}, {1, 4}),
        selecting("plain motion keeps the marks", kPlain, true, {1, 0}, {shiftRight, shiftRight, plainRight}, {1, 0},
                  {1, 2}, {1, 3}),
        // Fill mode: crossing the header leaves the marks; the next Shift motion
        // starts a new selection at its own start.
        selecting("header crossing keeps the marks", kHeaders, false, {1, 0}, {shiftRight, shiftRight}, {1, 0}, {1, 1},
                  {1, 4}),
        selecting("after a header crossing a new selection starts", kHeaders, false, {1, 0},
                  {shiftRight, shiftRight, shiftRight, shiftRight}, {1, 4}, {1, 6}, {1, 6}),
        // Home across a header re-anchors at the field it lands in.
        selecting("Home re-anchors after a header", kHeaders, false, {1, 7}, {shiftLeft, shiftHome}, {1, 0}, {1, 2},
                  {1, 0}),
        selecting("End selects to the line end", kPlain, true, {2, 5}, {shiftEnd}, {2, 5}, {2, 8}, {2, 8})),
    keyCaseName);

}  // namespace
}  // namespace kelmet::testing
