// A place in the form as the user sees it: a line and a column, compared in
// reading order (the selection marks, the mouse's anchor).
#pragma once

#include <cstdint>

namespace kelmet {

// A (line, column) position; lines from 1, columns from 0. Compared in reading order.
struct FormPosition {
  std::int32_t line = 0;
  std::int32_t column = 0;
  friend bool operator==(const FormPosition&, const FormPosition&) = default;
};
inline bool before(const FormPosition& a, const FormPosition& b) {
  return a.line < b.line || (a.line == b.line && a.column < b.column);
}

}  // namespace kelmet
