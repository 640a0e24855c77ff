// Every input kept in fuzz/regressions (seeds and inputs that once made the fuzz
// target fail) through the fuzz target's round trip.
#include "fuzz/form_roundtrip.h"
#include "tests/files/files_fixture.h"
#include "tests/support/kept_inputs.h"

namespace kelmet::testing {
namespace {

class FuzzRegressions : public FilesTest {};

TEST_F(FuzzRegressions, KeptInputsRoundTrip) {
  const std::vector<KeptInput> inputs = keptInputs(KELMET_SOURCE_DIR "/fuzz/regressions");
  EXPECT_FALSE(inputs.empty());
  for (const KeptInput& input : inputs)
    EXPECT_EQ(fuzzing::checkRoundTrip(input.data(), input.bytes.size(), dir), "") << input.name;
}

}  // namespace
}  // namespace kelmet::testing
