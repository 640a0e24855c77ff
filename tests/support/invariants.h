// The document invariant checker: one linear walk over the line store, the
// counters, the selection marks, the cut buffer and the spare chunk. Tests call
// it after every edit or key: EXPECT_TRUE(checkInvariants(state)).
#pragma once

#include <gtest/gtest.h>

namespace kelmet {
struct EditorState;
}

namespace kelmet::testing {

struct InvariantOptions {
  // Every line obeys the run invariant. A loaded form holds its attributes as the
  // file gave them, so a form loaded from arbitrary bytes is checked without it.
  bool normalised = true;
  // Empty chunks behind a line head. A split at a chunk boundary leaves one, and
  // joins carry it into the middle of a line, so edited forms may hold them; a
  // freshly loaded or built form has none.
  bool emptyChunksBehindHeads = true;
  // The spare chunk is allocated. Not so after an allocation failed: the failed
  // allocation was that of the replacement spare.
  bool spare = true;
  // The window: topLineHead + (cursorRow - 2) lines reaches the cursor line and
  // cursorRow is 2..24. Holds between keys, not in the middle of a cut.
  bool window = false;
};

// All checks; the message lists the first problems found, with their lines.
::testing::AssertionResult checkStore(const EditorState& state, const InvariantOptions& options);

// The usual call: everything but the window, normalisation as asked.
::testing::AssertionResult checkInvariants(const EditorState& state, bool expectNormalised = true);

}  // namespace kelmet::testing
