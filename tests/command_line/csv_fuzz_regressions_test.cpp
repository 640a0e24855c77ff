// Every input kept in fuzz/csv_regressions (seeds and inputs that once made the
// CSV fuzz target fail) through the fuzz target's check.
#include <gtest/gtest.h>

#include "fuzz/csv_check.h"
#include "tests/support/kept_inputs.h"

namespace kelmet::testing {
namespace {

TEST(CsvFuzzRegressions, KeptInputsPassTheCheck) {
  const std::vector<KeptInput> inputs = keptInputs(KELMET_SOURCE_DIR "/fuzz/csv_regressions");
  EXPECT_FALSE(inputs.empty());
  for (const KeptInput& input : inputs)
    EXPECT_EQ(fuzzing::checkCsv(input.data(), input.bytes.size()), "") << input.name;
}

}  // namespace
}  // namespace kelmet::testing
