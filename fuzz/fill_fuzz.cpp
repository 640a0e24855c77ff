// libFuzzer target: arbitrary bytes as the values the fill reads (a JSON text),
// typed into a small form of every kind of field; see fuzz/fill_check.h.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fill_check.h"
#include "kelmet/platform/batch_console.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelmet::BatchConsole console;
  kelmet::EditorState state;
  state.session.console = &console;
  kelmet::fuzzing::buildFillForm(state);
  const std::string failure = kelmet::fuzzing::checkFill(data, size, state);
  if (!failure.empty()) {
    std::fprintf(stderr, "fill check failed: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
