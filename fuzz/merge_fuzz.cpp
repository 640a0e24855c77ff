// libFuzzer target: arbitrary bytes as assembler source for zorvan's merging
// pass; see fuzz/merge_check.h.
#include <cstdio>
#include <cstdlib>

#include "fuzz/merge_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string failure = zorvan::fuzzing::checkMerge(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "merge check failed: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
