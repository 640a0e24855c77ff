// The ScreenImage: rows of 80 (character, colour) cells that the editor composes
// and the console shows, row after row, as many as the terminal has (at least
// 16, at most kMaxScreenRows; 25 is the PC's screen); positions on the screen
// and the image's cell under each; and the frame, the image with the cursor, as
// the console takes it.
#pragma once

#include <array>
#include <cstdint>

#include "kelmet/platform/strong_number.h"

namespace kelmet {

struct ScreenCell {
  std::uint8_t character = 0;  // code page 866; 0 shows as an empty cell
  std::uint8_t colour = 0;     // PC text-mode colour: background high nibble, foreground low
  friend bool operator==(const ScreenCell&, const ScreenCell&) = default;
};

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;      // the PC's screen, and a console's size when it tells none
// A window of 14 rows at the least, so that a split pane or tmux's 80x24 less its
// status line still edits; a smaller terminal shows a message instead.
inline constexpr int kMinScreenRows = 16;
inline constexpr int kMaxScreenRows = 255;  // a taller one shows the editor in its top rows
inline constexpr int kImageCells = kScreenColumns * kMaxScreenRows;

using ScreenImage = std::array<ScreenCell, kImageCells>;

// A position on the screen: a row and a column, both counted from 1 (row 1 the
// top row, column 1 the leftmost), 16 bits each as on the PC. What a position
// shows of the form is the view's to say (document/view_positions.h).
using ScreenRow = StrongNumber<struct ScreenRowKind, std::int16_t>;
using ScreenColumn = StrongNumber<struct ScreenColumnKind, std::int16_t>;

// A cell of the image by its index, row after row from 0: where the writers of
// the image put a text or a number.
using ImageCell = StrongNumber<struct ImageCellKind, int>;

// The image's row of a screen row (the image counts rows from 0), and the image
// cell of a screen position.
constexpr int imageRowOf(ScreenRow row) { return row.value() - 1; }
constexpr ImageCell cellAt(ScreenColumn column, ScreenRow row) {
  return imageRowOf(row) * kScreenColumns + (column.value() - 1);
}

// One frame for the console: the image's first rows rows and the cursor's
// 1-based screen position. rowsRedrawn says how many rows from the top the editor
// composed anew since the frame before (the rest hold what they held); a console
// may ignore it and compare the cells itself.
struct Frame {
  const ScreenImage& image;
  ScreenColumn cursorColumn = 1;
  ScreenRow cursorRow = 1;
  int rowsRedrawn = kScreenRows;
  int rows = kScreenRows;
};

}  // namespace kelmet
