// Places in the form as the user sees them: a line, counted from 1, and a text
// column of a line, counted from 0 (it may lie past the line's end), each a
// 32-bit number of its own kind; and the two together, compared in reading
// order (the cursor, the selection marks, the mouse's anchor). Where the window
// shows a place on the screen is the view's to say (view_positions.h).
#pragma once

#include <cstdint>

#include "kelmet/platform/strong_number.h"

namespace kelmet {

using LineNumber = StrongNumber<struct LineNumberKind, std::int32_t>;
using TextColumn = StrongNumber<struct TextColumnKind, std::int32_t>;

// A (line, column) position. Compared in reading order.
struct FormPosition {
  LineNumber line = 0;
  TextColumn column = 0;
  friend bool operator==(const FormPosition&, const FormPosition&) = default;
};
inline bool before(const FormPosition& a, const FormPosition& b) {
  return a.line < b.line || (a.line == b.line && a.column < b.column);
}

}  // namespace kelmet
