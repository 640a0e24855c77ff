// libFuzzer target: arbitrary bytes as a workbook, or as the XML of its parts,
// for the reader --fill --xlsx uses; see fuzz/workbook_check.h.
#include <cstdio>
#include <cstdlib>

#include "fuzz/workbook_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string failure = kelmet::fuzzing::checkWorkbook(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "workbook check failed: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
