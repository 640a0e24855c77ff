// Every input kept in fuzz/workbook_regressions (seeds and inputs that once made
// the workbook fuzz target fail) through the fuzz target's check.
#include <gtest/gtest.h>

#include "fuzz/workbook_check.h"
#include "tests/support/kept_inputs.h"

namespace kelmet::testing {
namespace {

TEST(WorkbookFuzzRegressions, KeptInputsPassTheCheck) {
  const std::vector<KeptInput> inputs = keptInputs(KELMET_SOURCE_DIR "/fuzz/workbook_regressions");
  EXPECT_FALSE(inputs.empty());
  for (const KeptInput& input : inputs)
    EXPECT_EQ(fuzzing::checkWorkbook(input.data(), input.bytes.size()), "") << input.name;
}

}  // namespace
}  // namespace kelmet::testing
