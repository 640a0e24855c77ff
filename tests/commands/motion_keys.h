// Running command functions on a state the way the main loop runs a key: the
// window position derived, the cursor recorded before the key, the selecting flag
// of the key; and placing the cursor with a consistent window.
#pragma once

#include <cstdint>

#include "kelmet/document/cursor.h"
#include "kelmet/document/editor_state.h"
#include "kelmet/shell/key_map.h"

namespace kelmet::testing {

// Puts the cursor at (line, column) with the window starting at topLine.
inline void placeAt(EditorState& state, std::int32_t line, std::int32_t column,
                    std::int32_t topLine = 1, std::int32_t leftColumn = 0) {
  state.cursorLine = line;
  state.cursorColumn = column;
  state.topLine = topLine;
  state.topLineHead = lineHeadAt(state, topLine);
  state.cursorRow = static_cast<std::int16_t>(line - topLine + 2);
  state.leftColumn = leftColumn;
}

// One key's command, with the loop's bookkeeping around it.
inline void runKey(EditorState& state, Command command, bool selecting = false) {
  state.cursorScreenColumn = static_cast<std::int16_t>(state.cursorColumn + 1 - state.leftColumn);
  state.topLine = state.cursorLine - state.cursorRow + 2;
  state.wasSelecting = state.selecting;
  state.selecting = false;
  state.prevCursorLine = state.cursorLine;
  state.prevCursorColumn = state.cursorColumn;
  state.selecting = selecting;
  command(state);
}

}  // namespace kelmet::testing
