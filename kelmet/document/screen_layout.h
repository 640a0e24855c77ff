// The layout of the editor's screen, in one place: the info line on the first
// row, the key-hint line on the last, the text window on every row between them
// (23 rows on the PC's 25, 22 on an 80x24 terminal, 14 on the smallest, 80x16,
// more on a taller one), the fields of the two lines, and where the start-up
// texts and the boxes stand.
// Screen rows and columns count from 1; a cell is an index into the screen image
// (cellAt). Only the screen's height varies: ScreenLayout derives every row from it.
#pragma once

#include <cstdint>

#include "kelmet/document/prompt_text.h"
#include "kelmet/platform/screen_image.h"

namespace kelmet {

inline constexpr ScreenRow kInfoRow = 1;
inline constexpr ScreenRow kWindowTopRow = kInfoRow + 1;
inline constexpr int kWindowColumns = kScreenColumns;

// The info line's fields, as cells of its row (the row is the image's first, so
// a cell is also the column less one): the file name (or a notice) from cell 1,
// the form's size ending at cell 40, the cursor's line ending at 54, ':' at 55,
// its column from 56 on, and the hexadecimal code of the character under the
// cursor at 70-71.
inline constexpr ImageCell kFileNameCell = cellAt(2, kInfoRow);
inline constexpr ImageCell kSizeLastCell = cellAt(41, kInfoRow);
inline constexpr ImageCell kLineLastCell = cellAt(55, kInfoRow);
inline constexpr ImageCell kSeparatorCell = cellAt(56, kInfoRow);
inline constexpr ImageCell kColumnFirstCell = cellAt(57, kInfoRow);
inline constexpr ImageCell kCodeCell = cellAt(71, kInfoRow);
// The cells of the info line that a notice (saving, a failed save, a note at
// start) may take in place of the file name and the size, which are not drawn
// while it stands: 1-43, so that cell 44 stays empty before the widest line number.
inline constexpr int kNoticeCells = 43;
// The column the banner, the usage line and the usage screen's reason start in.
inline constexpr ScreenColumn kStartTextColumn = 19;

// A box over the screen: width × height cells from screen column left, row top.
// Each box starts with one blank cell, followed by its text.
struct BoxPlace {
  ScreenColumn left;
  ScreenRow top;
  int width;
  int height;
};

struct ScreenLayout {
  int rows = kScreenRows;  // the screen's height, kMinScreenRows to kMaxScreenRows

  // The key-hint line at the bottom, the text window (cursorRow counts in these
  // screen rows) between it and the info line.
  constexpr ScreenRow hintRow() const { return static_cast<std::int16_t>(rows); }
  constexpr ScreenRow windowBottomRow() const { return hintRow() - 1; }
  constexpr int windowRows() const { return (windowBottomRow() - kWindowTopRow).value() + 1; }

  // The key-hint line: the hints from column 2, the modified marker inside their
  // run of spaces, the layout-mode hint towards the end.
  constexpr ImageCell keyHintsCell() const { return cellAt(2, hintRow()); }
  constexpr ImageCell markerCell() const { return cellAt(13, hintRow()); }
  constexpr ImageCell layoutHintCell() const { return cellAt(58, hintRow()); }

  // The middle of the screen (row 14 of 25): the banner and the usage line (the
  // load's progress in the usage line's place) above it, the out-of-memory box
  // (or the usage screen's reason) on it.
  constexpr ScreenRow centreRow() const { return static_cast<std::int16_t>(rows / 2 + 2); }
  constexpr ImageCell bannerCell() const { return cellAt(kStartTextColumn, centreRow() - 2); }
  constexpr ImageCell usageCell() const { return cellAt(kStartTextColumn, centreRow() - 1); }
  // The usage screen's line saying why the form cannot be opened, under the usage line.
  constexpr ScreenRow refusalRow() const { return centreRow(); }
  constexpr BoxPlace outOfMemoryBox() const { return {31, centreRow(), 12, 1}; }

  // The two-row boxes stand over the lower text window, two rows above its bottom.
  constexpr ScreenRow promptBoxTop() const { return windowBottomRow() - 2; }
  constexpr BoxPlace exitPromptBox() const { return {1, promptBoxTop(), 15, 2}; }
  constexpr BoxPlace changedOnDiskBox() const { return {1, promptBoxTop(), 32, 2}; }
  constexpr BoxPlace searchPromptBox() const { return {23, promptBoxTop(), kPromptRowLength, 2}; }
};

}  // namespace kelmet
