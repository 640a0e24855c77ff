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

// The paste is over: the one beep it may owe (characters left out, or a refused
// command inside it).
void endPaste(EditorState& state, bool lacked) {
  state.pasting = false;
  if (lacked || state.pasteBeepPending) {
    state.pasteBeepPending = false;
    beep(state);
  }
}

}  // namespace

KeyCode readKey(EditorState& state, bool acceptMouse) {
  ConsoleByte first;
  for (;;) {
    first = readConsoleByte(state);
    if (first.hangupSignal != 0) {
      state.lastChar = 0;
      state.keyPasted = false;
      return keys::kNone;
    }
    if (first.kind == InputKind::key) break;
    if (first.kind == InputKind::missingCharacter) beep(state);
    if (first.kind == InputKind::pasteEnd) {
      endPaste(state, first.pasteLacked);
      state.lastChar = 0;
      state.keyPasted = true;
      return keys::kNone;
    }
    if (first.kind == InputKind::mouse && acceptMouse) {
      state.mouse = first.mouse;
      state.lastChar = 0;
      state.keyPasted = false;
      return keys::kMouse;
    }
    // A mouse report where no mouse is read: skipped.
  }
  state.keyPasted = first.pasted;
  if (first.pasted) state.pasting = true;
  state.lastChar = first.byte;
  if (first.byte != 0) {
    const bool shift = (first.shiftState & 0x03) != 0;
    return static_cast<KeyCode>(first.byte + (shift ? 0x100 : 0));
  }
  const ConsoleByte second = readConsoleByte(state);
  return static_cast<KeyCode>(second.byte * 0x100);
}

void beep(EditorState& state) {
  if (state.pasting) {
    state.pasteBeepPending = true;
    return;
  }
  state.console->tone(800, 100);
}

void toggleInsertMode(EditorState& state) {
  state.insertMode = !state.insertMode;
  showTypingCursor(state);
}

void showTypingCursor(EditorState& state) {
  if (state.insertMode)
    state.console->setCursorShape(6, 7);
  else
    state.console->setCursorShape(0, 7);
}

}  // namespace kelmet
