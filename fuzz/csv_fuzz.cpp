// libFuzzer target: arbitrary bytes as a CSV table for the reader the table fill
// uses; see fuzz/csv_check.h.
#include <cstdio>
#include <cstdlib>

#include "fuzz/csv_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string failure = kelmet::fuzzing::checkCsv(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "csv check failed: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
