// Every input kept in fuzz/csv_regressions (seeds and inputs that once made the
// CSV fuzz target fail) through the fuzz target's check.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/csv_check.h"
#include "tests/command_line/kelmet_runner.h"

namespace kelmet::testing {
namespace {

TEST(CsvFuzzRegressions, KeptInputsPassTheCheck) {
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KELMET_SOURCE_DIR "/fuzz/csv_regressions")) {
    if (!entry.is_regular_file()) continue;
    const std::string bytes = readFile(entry.path().string());
    EXPECT_EQ(fuzzing::checkCsv(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "")
        << entry.path().filename();
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

}  // namespace
}  // namespace kelmet::testing
