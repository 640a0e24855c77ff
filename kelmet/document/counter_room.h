// Whether an edit keeps the form's counters in range: lineCount, charCount (the
// text file's size, two bytes per line break) and every line's length are
// 32-bit, and document.counterLimit (made small by tests) is their ceiling. An edit
// that would pass it is refused before it changes anything.
#pragma once

#include <cstdint>

#include "kelmet/document/document_state.h"

namespace kelmet {

// An edit that adds `cells` characters and `breaks` line breaks, leaving a line
// of up to `lineLength` cells. The cursor must be located for freeColumnsToCursor.
inline bool roomFor(const DocumentState& document, std::int64_t cells, std::int64_t breaks, std::int64_t lineLength) {
  const std::int64_t limit = document.counterLimit;
  return document.charCount + cells + 2 * breaks <= limit && document.lineCount + breaks <= limit &&
         lineLength <= limit;
}

}  // namespace kelmet
