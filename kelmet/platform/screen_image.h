// The ScreenImage: 26 rows of 80 (character, colour) cells; row 0 the info line,
// rows 1-23 the text window, row 24 the key-hint line, row 25 the staging row.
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
inline constexpr int kScreenRows = 25;
inline constexpr int kImageRows = 26;
inline constexpr int kImageCells = kScreenColumns * kImageRows;  // 2080
inline constexpr int kStagingCell = 2000;

using ScreenImage = std::array<ScreenCell, kImageCells>;

}  // namespace kelmet
