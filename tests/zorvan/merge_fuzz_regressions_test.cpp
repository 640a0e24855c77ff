// Every input kept in fuzz/merge_regressions (seeds and inputs that once made the
// merge fuzz target fail) through the fuzz target's check.
#include <gtest/gtest.h>

#include "fuzz/merge_check.h"
#include "tests/support/kept_inputs.h"

namespace zorvan::testing {
namespace {

TEST(MergeFuzzRegressions, KeptInputsPassTheCheck) {
  const std::vector<kelmet::testing::KeptInput> inputs =
      kelmet::testing::keptInputs(KELMET_SOURCE_DIR "/fuzz/merge_regressions");
  EXPECT_FALSE(inputs.empty());
  for (const kelmet::testing::KeptInput& input : inputs)
    EXPECT_EQ(fuzzing::checkMerge(input.data(), input.bytes.size()), "") << input.name;
}

}  // namespace
}  // namespace zorvan::testing
