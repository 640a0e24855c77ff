// The inputs kept in a fuzz target's folder of regressions (its seeds and the
// inputs that once made it fail), for the test that runs them all through the
// target's check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelmet::testing {

struct KeptInput {
  std::string name;  // the file's name, for the failure message
  std::string bytes;
  const std::uint8_t* data() const { return reinterpret_cast<const std::uint8_t*>(bytes.data()); }
};

// Every regular file of `folder`, in the order of their names.
std::vector<KeptInput> keptInputs(const std::string& folder);

}  // namespace kelmet::testing
