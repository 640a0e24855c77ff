// The out-of-memory path and the hang-up path: the box, the beep and the key wait,
// the emergency dump to KMT1.ABR / KMT2.ABR in the current directory, the end.
// Nothing here allocates: the dump runs the safe writer with buffers on the stack
// (its temp files are created without following links, and the rename replaces a
// link planted under a dump name instead of writing through it).
#include "kelmet/files/emergency.h"

#include "kelmet/document/editor_state.h"
#include "kelmet/files/safe_write.h"
#include "kelmet/platform/console.h"
#include "kelmet/io/keyboard.h"
#include "kelmet/io/screen.h"
#include "kelmet/io/texts.h"

namespace kelmet {

namespace {

// Writes a modified form under the two fixed names.
void dumpForm(EditorState& state) {
  if (!state.modified || state.firstLineHead == nullptr) return;
  char textTemp[64];
  char attributeTemp[64];
  unsigned char buffer[1536];
  SaveTarget text;
  text.path = kDumpTextName;
  text.tempName = textTemp;
  text.tempCapacity = sizeof textTemp;
  SaveTarget attributes;
  attributes.path = kDumpAttributeName;
  attributes.tempName = attributeTemp;
  attributes.tempCapacity = sizeof attributeTemp;
  if (writeFormSafely(state, text, attributes, buffer, sizeof buffer)) state.modified = false;
}

}  // namespace

void outOfMemory(EditorState& state) {
  if (state.inEmergency) {
    // Already on the way out (a failure inside the emergency path itself).
    state.console->writeError(texts::kAbnormalEnd);
    endProgramThrough(*state.console, 3);
  }
  state.inEmergency = true;  // a hang-up during the key wait now just ends the wait
  writeText(state, kStagingCell + 1, texts::kOutOfMemory);
  copyToScreen(state, 31, 14, 42, 14, kStagingCell);
  beep(state);
  readKey(state);
  state.memoryReserve.reset();
  dumpForm(state);
  state.console->writeError(texts::kAbnormalEnd);
  endProgramThrough(*state.console, 3);
}

void hangUp(EditorState& state, int signal) {
  if (!state.inEmergency) {
    state.inEmergency = true;
    dumpForm(state);
  }
  endProgramThrough(*state.console, 128 + signal);
}

}  // namespace kelmet
