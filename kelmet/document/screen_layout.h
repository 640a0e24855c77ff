// The layout of the editor's screen, in one place: the info line, the text
// window between it and the key-hint line, the fields of those two lines, and
// where the start-up texts and the boxes stand. Screen rows and columns count
// from 1; a cell is an index into the screen image (cellAt). Everything below the
// window's top derives from the screen's height, so that the rows follow it.
#pragma once

#include <cstdint>

#include "kelmet/document/prompt_text.h"
#include "kelmet/platform/screen_image.h"

namespace kelmet {

// The image cell of a screen column and row.
constexpr int cellAt(int column, int row) { return (row - 1) * kScreenColumns + (column - 1); }

// The rows: the info line on top, the key-hint line at the bottom, the text
// window (cursorRow counts in these screen rows) between them.
inline constexpr int kInfoRow = 1;
inline constexpr int kHintRow = kScreenRows;
inline constexpr std::int16_t kWindowTopRow = kInfoRow + 1;
inline constexpr std::int16_t kWindowBottomRow = kHintRow - 1;
inline constexpr int kWindowRows = kWindowBottomRow - kWindowTopRow + 1;
inline constexpr int kWindowColumns = kScreenColumns;

// The info line's fields, as cells of its row (the row is the image's first, so
// a cell is also the column less one): the file name (or a notice) from cell 1,
// the form's size ending at cell 40, the cursor's line ending at 54, ':' at 55,
// its column from 56 on, and the hexadecimal code of the character under the
// cursor at 70-71.
inline constexpr int kFileNameCell = cellAt(2, kInfoRow);
inline constexpr int kSizeLastCell = cellAt(41, kInfoRow);
inline constexpr int kLineLastCell = cellAt(55, kInfoRow);
inline constexpr int kSeparatorCell = cellAt(56, kInfoRow);
inline constexpr int kColumnFirstCell = cellAt(57, kInfoRow);
inline constexpr int kCodeCell = cellAt(71, kInfoRow);
// The cells a notice (saving, a failed save) may take in place of the file name:
// 1-29, so that cell 30 stays empty before the widest size.
inline constexpr int kNoticeCells = 29;

// The key-hint line: the hints from column 2, the modified marker inside their
// run of spaces, the layout-mode hint towards the end.
inline constexpr int kKeyHintsCell = cellAt(2, kHintRow);
inline constexpr int kMarkerCell = cellAt(13, kHintRow);
inline constexpr int kLayoutHintCell = cellAt(58, kHintRow);

// The middle of the screen: the banner and the usage line (the load's progress
// in the usage line's place) above it, the out-of-memory box on it.
inline constexpr int kCentreRow = kScreenRows / 2 + 2;
inline constexpr int kBannerCell = cellAt(19, kCentreRow - 2);
inline constexpr int kUsageCell = cellAt(19, kCentreRow - 1);

// A box over the screen: width × height cells from screen column left, row top.
// Each box starts with one blank cell, followed by its text.
struct BoxPlace {
  int left;
  int top;
  int width;
  int height;
};

// The two-row boxes stand over the lower text window, two rows above its bottom.
inline constexpr int kPromptBoxTop = kWindowBottomRow - 2;
inline constexpr BoxPlace kExitPromptBox{1, kPromptBoxTop, 15, 2};
inline constexpr BoxPlace kChangedOnDiskBox{1, kPromptBoxTop, 32, 2};
inline constexpr BoxPlace kSearchPromptBox{23, kPromptBoxTop, kPromptRowLength, 2};
inline constexpr BoxPlace kOutOfMemoryBox{31, kCentreRow, 12, 1};

}  // namespace kelmet
