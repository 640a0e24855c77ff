// The small writers of the ScreenImage, the boxes composed into it, and the
// frame (the image with the cursor) passed on to the console.
#include "kelmet/io/screen.h"

#include <algorithm>
#include <string>

#include "kelmet/document/editor_state.h"
#include "kelmet/document/line_walk.h"
#include "kelmet/platform/console.h"

namespace kelmet {

void writeText(ViewState& view, ImageCell first, std::string_view text) {
  int cell = first.value();
  for (char c : text) {
    if (cell < 0 || cell >= kImageCells) return;  // callers stay inside; never write past the image
    view.screen[cell++].character = static_cast<std::uint8_t>(c);
  }
}

void blankCells(ViewState& view, ImageCell first, int count) {
  const int cell = first.value();
  for (int i = 0; i < count && cell + i < kImageCells; ++i) view.screen[cell + i].character = ' ';
}

void writeNumber(ViewState& view, ImageCell lastCell, std::int32_t value) {
  int cell = lastCell.value();
  do {
    view.screen[cell].character = static_cast<std::uint8_t>('0' + value % 10);
    --cell;
    value /= 10;
  } while (value > 0 && cell >= 0);
  // Clear the leading digits of a longer number written before, up to the first empty cell.
  while (cell >= 0 && view.screen[cell].character != 0) {
    view.screen[cell].character = 0;
    --cell;
  }
}

void placeCursor(ViewState& view, ScreenColumn column, ScreenRow row) {
  view.frameCursorColumn = column;
  view.frameCursorRow = row;
}

void showFrame(EditorState& state, int rowsRedrawn) {
  ViewState& view = state.view;
  const int rows = view.layout.rows;
  state.session.console->showFrame(
      Frame{view.screen, view.frameCursorColumn, view.frameCursorRow, rowsRedrawn < rows ? rowsRedrawn : rows, rows});
}

void followScreenRows(EditorState& state) {
  ViewState& view = state.view;
  const int rows = std::clamp(state.session.console->screenRows(), kMinScreenRows, kMaxScreenRows);
  if (rows == view.layout.rows) return;
  // The key-hint line moves whole; the window's rows are rebuilt.
  const int from = cellAt(1, view.layout.hintRow()).value();
  const int to = cellAt(1, ScreenLayout{rows}.hintRow()).value();
  std::copy_n(view.screen.begin() + from, kScreenColumns, view.screen.begin() + to);
  view.layout.rows = rows;
  // A window that shrank below the cursor's row: the window moves down with it.
  const ScreenRow bottom = view.layout.windowBottomRow();
  for (; view.cursorRow > bottom; --view.cursorRow) {
    if (view.topLineHead == nullptr || view.topLineHead->nextLine == nullptr) break;
    view.topLineHead = nextLineOf(view.topLineHead);
    ++view.topLine;
  }
  if (view.cursorRow > bottom) view.cursorRow = bottom;
  if (view.frameCursorRow > view.layout.hintRow()) view.frameCursorRow = view.layout.hintRow();
  requestFullRedraw(view);
}

void showBox(EditorState& state, const BoxPlace& place, std::string_view text) {
  std::size_t next = 0;
  const int corner = cellAt(place.left, place.top).value();
  for (int row = 0; row < place.height; ++row) {
    for (int column = 0; column < place.width; ++column) {
      std::uint8_t character = 0;
      if (next < text.size()) character = static_cast<std::uint8_t>(text[next++]);
      state.view.screen[corner + row * kScreenColumns + column] = {character, kFrameColour};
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
