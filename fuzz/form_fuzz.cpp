// libFuzzer target: arbitrary bytes as a form's text file and attribute file (the
// input split in two), loaded, checked, saved, compared and reloaded.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/form_roundtrip.h"

namespace {

// One scratch folder per fuzzing process, on a memory file system when there is
// one; a plain array, so that it outlives everything that runs at exit.
char scratch[64];

void removeScratchFolder() {
  for (const char* name : {"/in.txt", "/in.kmt", "/out.txt", "/out.kmt"}) unlink((std::string(scratch) + name).c_str());
  rmdir(scratch);
}

const char* scratchFolder() {
  if (scratch[0] == '\0') {
    std::snprintf(scratch, sizeof scratch, "%s/kelmet_fuzz_XXXXXX", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    if (mkdtemp(scratch) == nullptr) abort();
    std::atexit(removeScratchFolder);
  }
  return scratch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem = kelmet::fuzzing::checkRoundTrip(data, size, scratchFolder());
  if (!problem.empty()) {
    std::fprintf(stderr, "round trip failed: %s\n", problem.c_str());
    abort();
  }
  return 0;
}
