// Key reading with the Shift rule, the beep and the cursor shape of the two typing modes.
#include "kelmet/io/keyboard.h"

#include "kelmet/document/editor_state.h"
#include "kelmet/document/emergency_exits.h"
#include "kelmet/platform/console.h"

namespace kelmet {

namespace {

// One console byte; a hangup ends the program unless the emergency path is
// already running (its own key wait then just returns).
ConsoleByte readConsoleByte(EditorState& state) {
  ConsoleByte b = state.console->readByte();
  if (b.hangupSignal != 0 && !state.inEmergency) hangUp(state, b.hangupSignal);
  return b;
}

}  // namespace

KeyCode readKey(EditorState& state) {
  const ConsoleByte first = readConsoleByte(state);
  if (first.hangupSignal != 0) {
    state.lastChar = 0;
    return 0;
  }
  state.lastChar = first.byte;
  if (first.byte != 0) {
    const bool shift = (first.shiftState & 0x03) != 0;
    return static_cast<KeyCode>(first.byte + (shift ? 0x100 : 0));
  }
  const ConsoleByte second = readConsoleByte(state);
  return static_cast<KeyCode>(second.byte * 0x100);
}

void beep(EditorState& state) { state.console->tone(800, 100); }

void toggleInsertMode(EditorState& state) {
  state.insertMode = !state.insertMode;
  if (state.insertMode)
    state.console->setCursorShape(6, 7);
  else
    state.console->setCursorShape(0, 7);
}

}  // namespace kelmet
