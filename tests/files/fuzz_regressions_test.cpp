// Every input kept in fuzz/regressions (seeds and inputs that once made the fuzz
// target fail) through the fuzz target's round trip.
#include <filesystem>

#include "fuzz/form_roundtrip.h"
#include "tests/files/files_fixture.h"

namespace kelmet::testing {
namespace {

class FuzzRegressions : public FilesTest {};

TEST_F(FuzzRegressions, KeptInputsRoundTrip) {
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KELMET_SOURCE_DIR "/fuzz/regressions")) {
    if (!entry.is_regular_file()) continue;
    const std::string bytes = readFile(entry.path().string()).value_or("");
    EXPECT_EQ(fuzzing::checkRoundTrip(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), dir), "")
        << entry.path().filename();
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

}  // namespace
}  // namespace kelmet::testing
