// The small writers of the ScreenImage, the boxes composed into it, and the
// frame (the image with the cursor) passed on to the console.
#include "kelmet/io/screen.h"

#include <algorithm>
#include <string>

#include "kelmet/document/editor_state.h"
#include "kelmet/document/line_walk.h"
#include "kelmet/platform/console.h"

namespace kelmet {

void writeText(EditorState& state, int cell, std::string_view text) {
  for (char c : text) {
    if (cell < 0 || cell >= kImageCells) return;  // callers stay inside; never write past the image
    state.screen[cell++].character = static_cast<std::uint8_t>(c);
  }
}

void blankCells(EditorState& state, int cell, int count) {
  for (int i = 0; i < count && cell + i < kImageCells; ++i) state.screen[cell + i].character = ' ';
}

void writeNumber(EditorState& state, int lastCell, std::int32_t value) {
  int cell = lastCell;
  do {
    state.screen[cell].character = static_cast<std::uint8_t>('0' + value % 10);
    --cell;
    value /= 10;
  } while (value > 0 && cell >= 0);
  // Clear the leading digits of a longer number written before, up to the first empty cell.
  while (cell >= 0 && state.screen[cell].character != 0) {
    state.screen[cell].character = 0;
    --cell;
  }
}

void placeCursor(EditorState& state, int column, int row) {
  state.frameCursorColumn = static_cast<std::int16_t>(column);
  state.frameCursorRow = static_cast<std::int16_t>(row);
}

void showFrame(EditorState& state, int rowsRedrawn) {
  const int rows = state.layout.rows;
  state.console->showFrame(
      Frame{state.screen, state.frameCursorColumn, state.frameCursorRow, rowsRedrawn < rows ? rowsRedrawn : rows, rows});
}

void followScreenRows(EditorState& state) {
  const int rows = std::clamp(state.console->screenRows(), kMinScreenRows, kMaxScreenRows);
  if (rows == state.layout.rows) return;
  // The key-hint line moves whole; the window's rows are rebuilt.
  const int from = cellAt(1, state.layout.hintRow());
  const int to = cellAt(1, rows);
  std::copy_n(state.screen.begin() + from, kScreenColumns, state.screen.begin() + to);
  state.layout.rows = rows;
  // A window that shrank below the cursor's row: the window moves down with it.
  const std::int16_t bottom = state.layout.windowBottomRow();
  for (; state.cursorRow > bottom; --state.cursorRow) {
    if (state.topLineHead == nullptr || state.topLineHead->nextLine == nullptr) break;
    state.topLineHead = nextLineOf(state.topLineHead);
    ++state.topLine;
  }
  if (state.cursorRow > bottom) state.cursorRow = bottom;
  if (state.frameCursorRow > rows) state.frameCursorRow = static_cast<std::int16_t>(rows);
  requestFullRedraw(state);
}

void showBox(EditorState& state, const BoxPlace& place, std::string_view text) {
  std::size_t next = 0;
  for (int row = place.top; row < place.top + place.height; ++row) {
    for (int column = place.left; column < place.left + place.width; ++column) {
      std::uint8_t character = 0;
      if (next < text.size()) character = static_cast<std::uint8_t>(text[next++]);
      state.screen[cellAt(column, row)] = {character, kFrameColour};
    }
  }
  showFrame(state);
}

void showBoxText(EditorState& state, const BoxPlace& place, std::string_view text) {
  std::string cells(1, '\0');
  cells += text;
  showBox(state, place, cells);
}

}  // namespace kelmet
