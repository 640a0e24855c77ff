// The ScreenImage: rows of 80 (character, colour) cells that the editor composes
// and the console shows, row after row, as many as the terminal has (at least
// 16, at most kMaxScreenRows; 25 is the PC's screen); and the frame, the image
// with the cursor, as the console takes it.
#pragma once

#include <array>
#include <cstdint>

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

// One frame for the console: the image's first rows rows and the cursor's
// 1-based screen position. rowsRedrawn says how many rows from the top the editor
// composed anew since the frame before (the rest hold what they held); a console
// may ignore it and compare the cells itself.
struct Frame {
  const ScreenImage& image;
  int cursorColumn = 1;
  int cursorRow = 1;
  int rowsRedrawn = kScreenRows;
  int rows = kScreenRows;
};

}  // namespace kelmet
