// Every input kept in fuzz/fill_regressions (seeds and inputs that once made the
// fill fuzz target fail) through the fuzz target's check.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/fill_check.h"
#include "kelmet/platform/batch_console.h"
#include "tests/command_line/kelmet_runner.h"

namespace kelmet::testing {
namespace {

TEST(FillFuzzRegressions, KeptInputsPassTheCheck) {
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KELMET_SOURCE_DIR "/fuzz/fill_regressions")) {
    if (!entry.is_regular_file()) continue;
    const std::string bytes = readFile(entry.path().string());
    BatchConsole console;
    EditorState state;
    state.console = &console;
    fuzzing::buildFillForm(state);
    EXPECT_EQ(fuzzing::checkFill(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), state), "")
        << entry.path().filename();
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

}  // namespace
}  // namespace kelmet::testing
