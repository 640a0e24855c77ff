// Every input kept in fuzz/edit_regressions (seeds and inputs that once made the
// editing fuzz target fail) through the fuzz target's check: the keys keep the
// store whole, undoing everything gives the loaded form, redoing it the edited one.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/edit_check.h"
#include "tests/support/editor_harness.h"

namespace kelmet::testing {
namespace {

TEST(EditFuzzRegressions, KeptInputsUndoAndRedo) {
  EditorHarness h;  // only for its temporary folder
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KELMET_SOURCE_DIR "/fuzz/edit_regressions")) {
    if (!entry.is_regular_file()) continue;
    const std::string bytes = readFile(entry.path().string()).value_or("");
    EXPECT_EQ(fuzzing::checkEditing(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), h.dir), "")
        << entry.path().filename();
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

}  // namespace
}  // namespace kelmet::testing
