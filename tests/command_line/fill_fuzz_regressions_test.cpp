// Every input kept in fuzz/fill_regressions (seeds and inputs that once made the
// fill fuzz target fail) through the fuzz target's check.
#include <gtest/gtest.h>

#include "fuzz/fill_check.h"
#include "kelmet/platform/batch_console.h"
#include "tests/support/kept_inputs.h"

namespace kelmet::testing {
namespace {

TEST(FillFuzzRegressions, KeptInputsPassTheCheck) {
  const std::vector<KeptInput> inputs = keptInputs(KELMET_SOURCE_DIR "/fuzz/fill_regressions");
  EXPECT_FALSE(inputs.empty());
  for (const KeptInput& input : inputs) {
    BatchConsole console;
    EditorState state;
    state.session.console = &console;
    fuzzing::buildFillForm(state);
    EXPECT_EQ(fuzzing::checkFill(input.data(), input.bytes.size(), state), "") << input.name;
  }
}

}  // namespace
}  // namespace kelmet::testing
