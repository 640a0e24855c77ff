// How far an edit at the cursor can reach, as the editing steps know it, for the
// edit history: it then reads only that stretch before and after the edit.
#pragma once

#include <cstdint>

namespace kelmet {

// A field that keeps its width moves its cells: one goes in at the front and the
// last one drops out (right), or the front one goes and a filler comes in at the
// back (left).
enum class Moved : std::uint8_t { none, right, left };

// The edit changes nothing before `back` cells before the cursor, nothing from
// `cells` items after the cursor on (what stands there only moves), and nothing
// in between but what `moved` says when it says a field moves over `cells` cells.
struct EditReach {
  std::int32_t back = 0;
  std::int64_t cells = 0;
  Moved moved = Moved::none;
};

}  // namespace kelmet
