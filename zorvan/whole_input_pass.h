// The merging pass over an input that lies in memory whole (a mapped file):
// the same rules and the same output as the streaming pass, read in place and
// shared out among threads.
#pragma once

#include <cstdint>
#include <string_view>

#include "zorvan/byte_streams.h"
#include "zorvan/merging_pass.h"

namespace zorvan {

// The workers the processors offer: one fewer than the processors the program
// may use, at most a few; none on one processor, where the program's own
// thread merges and writes in turn.
unsigned offeredWorkers();

// Runs the pass over `input.wholeInput()`, which must not be empty.
PassOutcome runWholeInputPass(InputStream& input, OutputSink& output, std::uint64_t& linesCompleted,
                              ProgressObserver* progress, const PassLimits& limits);

}  // namespace zorvan
