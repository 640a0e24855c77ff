// Where the text window shows the form: the one place that turns lines and text
// columns into screen rows and columns and back. The window shows lines topLine,
// topLine + 1, ... in screen rows kWindowTopRow to the layout's windowBottomRow,
// and text columns leftColumn to leftColumn + 79 in screen columns 1 to 80.
// Outside this file a line never becomes a row, nor a column a screen column.
#pragma once

#include <cstdint>
#include <optional>

#include "kelmet/document/form_position.h"
#include "kelmet/document/view_state.h"

namespace kelmet {

// How many rows `row` lies below the window's top row: the lines locateCursor
// steps from topLineHead to reach the line shown there.
inline std::int32_t rowsBelowWindowTop(ScreenRow row) { return (row - kWindowTopRow).value(); }

// The line shown in `row` when the window starts at line `top`; for a row above
// or below the window, the line that would stand there.
inline LineNumber lineInRow(LineNumber top, ScreenRow row) { return top + rowsBelowWindowTop(row); }
inline LineNumber lineAtRow(const ViewState& view, ScreenRow row) { return lineInRow(view.topLine, row); }

// The window's first line when `line` stands in `row`: how the main loop derives
// topLine from the cursor before each key.
inline LineNumber topLineFor(LineNumber line, ScreenRow row) { return line - rowsBelowWindowTop(row); }

// The row in which `line` stands when the window starts at line `top`; the line
// must lie in the window's reach (from `top` on, no further than the screen is high).
inline ScreenRow rowOfLine(LineNumber top, LineNumber line) {
  return static_cast<std::int16_t>((line - top).value() + kWindowTopRow.value());
}

// The last line the window can show (the form may end before it).
inline LineNumber lastWindowLine(const ViewState& view) { return view.topLine + (view.layout.windowRows() - 1); }

// The row of `line` when the window shows it.
inline std::optional<ScreenRow> windowRowOf(const ViewState& view, LineNumber line) {
  if (line < view.topLine || line > lastWindowLine(view)) return std::nullopt;
  return rowOfLine(view.topLine, line);
}

// The text column shown in a screen column, and the screen column that shows a
// text column (outside 1..80 when the window does not show it).
inline TextColumn columnAtScreenColumn(const ViewState& view, ScreenColumn column) {
  return view.leftColumn + (column.value() - 1);
}
inline ScreenColumn screenColumnOf(const ViewState& view, TextColumn column) {
  return static_cast<std::int16_t>((column - view.leftColumn).value() + 1);
}

// Whether the window shows a text column.
inline bool windowShowsColumn(const ViewState& view, TextColumn column) {
  return view.leftColumn <= column && column < view.leftColumn + kWindowColumns;
}

// The left column that brings a text column into the window's last screen
// column, or 0 when that would be negative: where the window jumps to when the
// cursor leaves it sideways.
inline TextColumn leftColumnShowingAtRight(TextColumn column) {
  const TextColumn left = column - (kWindowColumns - 1);
  return left < 0 ? TextColumn{0} : left;
}

}  // namespace kelmet
