// Every input kept in fuzz/merge_regressions (seeds and inputs that once made the
// merge fuzz target fail) through the fuzz target's check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/merge_check.h"

namespace zorvan::testing {
namespace {

TEST(MergeFuzzRegressions, KeptInputsPassTheCheck) {
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KELMET_SOURCE_DIR "/fuzz/merge_regressions")) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_EQ(fuzzing::checkMerge(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "")
        << entry.path().filename();
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

}  // namespace
}  // namespace zorvan::testing
