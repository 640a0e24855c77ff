// Reading a fuzz target's kept inputs.
#include "tests/support/kept_inputs.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kelmet::testing {

// Reads each regular file in a fuzz target's folder whole into memory, paired with its file name;
// a missing folder makes the iterator throw.
std::vector<KeptInput> keptInputs(const std::string& folder) {
  std::vector<KeptInput> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    inputs.push_back({entry.path().filename().string(),
                      std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>())});
  }
  // directory_iterator promises no order, so without the sort runs could differ between machines.
  std::sort(inputs.begin(), inputs.end(), [](const KeptInput& a, const KeptInput& b) { return a.name < b.name; });
  return inputs;
}

}  // namespace kelmet::testing
