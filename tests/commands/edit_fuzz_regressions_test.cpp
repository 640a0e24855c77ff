// Every input kept in fuzz/edit_regressions (seeds and inputs that once made the
// editing fuzz target fail) through the fuzz target's check: the keys keep the
// store whole, undoing everything gives the loaded form, redoing it the edited one.
#include <gtest/gtest.h>

#include "fuzz/edit_check.h"
#include "tests/support/editor_harness.h"
#include "tests/support/kept_inputs.h"

namespace kelmet::testing {
namespace {

TEST(EditFuzzRegressions, KeptInputsUndoAndRedo) {
  EditorHarness h;  // only for its temporary folder
  const std::vector<KeptInput> inputs = keptInputs(KELMET_SOURCE_DIR "/fuzz/edit_regressions");
  EXPECT_FALSE(inputs.empty());
  for (const KeptInput& input : inputs)
    EXPECT_EQ(fuzzing::checkEditing(input.data(), input.bytes.size(), h.dir), "") << input.name;
}

}  // namespace
}  // namespace kelmet::testing
