// Running the built kelmet program in a scratch folder for the command-line
// tests, with the bundled sample at hand.
#pragma once

#include <string>
#include <vector>

#include "tests/zorvan/program_runner.h"

namespace kelmet::testing {

using zorvan::testing::readFile;
using zorvan::testing::RunOptions;
using zorvan::testing::RunResult;
using zorvan::testing::ScratchDirectory;
using zorvan::testing::writeFile;

inline const std::string kKelmetProgram = KELMET_BINARY_DIR "/kelmet/kelmet";
inline const std::string kSampleText = KELMET_SOURCE_DIR "/samples/anketa.txt";
inline const std::string kSampleAttributes = KELMET_SOURCE_DIR "/samples/anketa.kmt";

inline RunResult runKelmet(const ScratchDirectory& dir, const std::vector<std::string>& args,
                           RunOptions options = {}) {
  options.program = kKelmetProgram;
  return zorvan::testing::runProgram(dir.path(), args, options);
}

// Runs the command line with its standard streams on a pseudo-terminal (through
// util-linux's script, which must exist): what it writes to either stream comes
// in `out`.
inline RunResult runOnATerminal(const ScratchDirectory& dir, const std::string& command) {
  RunOptions options;
  options.program = "/usr/bin/script";
  return zorvan::testing::runProgram(dir.path(), {"-qec", command, "/dev/null"}, options);
}

// Copies the sample pair into the folder as NAME.txt / NAME.kmt.
inline void copySample(const ScratchDirectory& dir, const std::string& name) {
  writeFile(dir / (name + ".txt"), readFile(kSampleText));
  writeFile(dir / (name + ".kmt"), readFile(kSampleAttributes));
}

}  // namespace kelmet::testing
