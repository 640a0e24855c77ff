// libFuzzer target: a form (text and attribute bytes) and a key sequence, run
// through the editor's key map with the store checked after every key, then
// every step undone and redone; see fuzz/edit_check.h.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/edit_check.h"

namespace {

// One scratch folder per fuzzing process, on a memory file system when there is
// one; a plain array, so that it outlives everything that runs at exit.
char scratch[64];

void removeScratchFolder() {
  for (const char* name : {"/edit.txt", "/edit.kmt"}) unlink((std::string(scratch) + name).c_str());
  rmdir(scratch);
}

const char* scratchFolder() {
  if (scratch[0] == '\0') {
    std::snprintf(scratch, sizeof scratch, "%s/kelmet_edit_XXXXXX", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    if (mkdtemp(scratch) == nullptr) abort();
    std::atexit(removeScratchFolder);
  }
  return scratch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem = kelmet::fuzzing::checkEditing(data, size, scratchFolder());
  if (!problem.empty()) {
    std::fprintf(stderr, "editing check failed: %s\n", problem.c_str());
    abort();
  }
  return 0;
}
