// The merge's check, shared by its fuzz target and the test that runs the
// inputs kept in fuzz/merge_regressions: every way of running the pass (the
// stream through buffers of every size, the whole input in memory, shared out
// among threads in stretches of a few bytes or merged by the calling thread
// alone) writes what the plain reference merge writes, and counts the same
// lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/zorvan/merge_streams.h"

namespace zorvan::fuzzing {

// Empty when every way agrees with the reference; otherwise the name of the
// first that did not.
inline std::string checkMerge(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::uint64_t lines = 0;
  const std::string expected = testing::referenceMerge(input, lines);
  for (const testing::PassVariant& variant : testing::kVariants) {
    const testing::PassRun run = testing::runPass(input, variant);
    if (run.output != expected || run.lines != lines || run.outcome != PassOutcome::merged) return variant.name;
  }
  return {};
}

}  // namespace zorvan::fuzzing
