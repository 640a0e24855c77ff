// What the motion scans share: open positions, and the refused motion.
#pragma once

#include <cstdint>

#include "kelmet/document/cursor.h"
#include "kelmet/document/editor_state.h"
#include "kelmet/document/line_walk.h"
#include "kelmet/io/keyboard.h"

namespace kelmet::motion {

// Open positions: in fill mode those without the header bit, in layout mode all.
inline bool isOpen(const DocumentState& document, std::uint8_t attribute) {
  return document.layoutMode || !hasHeaderBit(attribute);
}

// A refused motion: the cursor goes back to where it was when the key was read,
// with the beep.
inline void refuse(EditorState& state) {
  DocumentState& document = state.document;
  document.cursorLine = document.prevCursorLine;
  document.cursorColumn = document.prevCursorColumn;
  beep(state.session);
}

}  // namespace kelmet::motion
