// The small writers of the ScreenImage, and the two screen operations (rectangle
// copy, cursor placement) passed on to the console.
#include "kelmet/io/screen.h"

#include "kelmet/document/editor_state.h"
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

void copyToScreen(EditorState& state, int left, int top, int right, int bottom, int sourceCell) {
  state.console->copyRect(left, top, right, bottom, &state.screen[sourceCell]);
}

void placeCursor(EditorState& state, int column, int row) { state.console->placeCursor(column, row); }

}  // namespace kelmet
