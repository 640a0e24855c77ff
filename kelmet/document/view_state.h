// ViewState: the window onto the form and the screen it is drawn on: the line
// and column the window starts at, the cursor's place on the screen, the screen
// image with its layout, and what the next frame must compose anew. Commands
// never draw; they move the window and ask for a redraw here.
#pragma once

#include <cstdint>

#include "kelmet/document/form_position.h"
#include "kelmet/document/line_chunk.h"
#include "kelmet/document/screen_layout.h"
#include "kelmet/platform/screen_image.h"

namespace kelmet {

// What the next frame composes anew (refreshRows): all rows (the window is
// rebuilt, however many rows the screen has), or the info line alone. The values
// are those of the PC, whose 25 rows were all of its screen.
inline constexpr std::int16_t kFullRedraw = 25;
inline constexpr std::int16_t kInfoLineOnly = 1;

struct ViewState {
  // The window: the first line and column it shows, and the head of that line.
  // The main loop derives topLine from the cursor's line and row before each key
  // (view_positions.h), so a command that moves the window sets cursorRow and
  // topLineHead.
  LineNumber topLine = 1;
  LineChunk* topLineHead = nullptr;
  TextColumn leftColumn = 0;
  // Where the cursor stands on the screen: the screen row of the cursor line, in
  // the window, and its screen column (1..80).
  ScreenRow cursorRow = kWindowTopRow;
  ScreenColumn cursorScreenColumn = 1;

  std::int16_t refreshRows = kFullRedraw;

  ScreenImage screen{};
  // The screen's rows and where everything stands on them.
  ScreenLayout layout;
  // Where the next frame puts the cursor (1-based screen position).
  ScreenColumn frameCursorColumn = 1;
  ScreenRow frameCursorRow = 1;
};

// Asks the next frame to render the window and copy the whole screen.
inline void requestFullRedraw(ViewState& view) { view.refreshRows = kFullRedraw; }

}  // namespace kelmet
