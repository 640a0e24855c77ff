// Key reading with the Shift rule, the beep and the cursor shape of the two typing modes.
#include "kelmet/io/keyboard.h"

#include "kelmet/document/editor_state.h"
#include "kelmet/document/emergency_exits.h"
#include "kelmet/io/screen.h"
#include "kelmet/platform/console.h"

namespace kelmet {

namespace {

// The paste is over: the one beep it may owe (characters left out, or a refused
// command inside it).
void endPaste(SessionState& session, bool lacked) {
  session.pasting = false;
  if (lacked || session.pasteBeepPending) {
    session.pasteBeepPending = false;
    beep(session);
  }
}

// What readKey returns for an event that is no key.
KeyCode noKey(SessionState& session, bool pasted) {
  session.lastChar = 0;
  session.keyPasted = pasted;
  return keys::kNone;
}

}  // namespace

KeyCode readKey(EditorState& state, bool acceptMouse) {
  SessionState& session = state.session;
  for (;;) {
    const ConsoleEvent event = session.console->readEvent();
    switch (event.kind) {
      case EventKind::key:
        session.keyPasted = event.pasted;
        if (event.pasted) session.pasting = true;
        session.lastChar = event.character;
        if (event.character != 0) return static_cast<KeyCode>(event.character + (event.shift ? 0x100 : 0));
        return static_cast<KeyCode>(event.scanCode * 0x100);
      case EventKind::hangUp:
        // Ends the program, unless the emergency path is already running (its
        // own key wait then just returns).
        if (!session.inEmergency) hangUp(state, event.signal);
        return noKey(session, false);
      case EventKind::pasteEnd:
        endPaste(session, event.pasteLacked);
        return noKey(session, true);
      case EventKind::mouse:
        if (!acceptMouse) break;  // where no mouse is read: skipped
        session.mouse = event.mouse;
        session.lastChar = 0;
        session.keyPasted = false;
        return keys::kMouse;
      case EventKind::missingCharacter:
        beep(session);
        break;
      case EventKind::resize:
        // The console has shown the last frame again on the new size; the
        // layout follows its height. The main loop draws it at once (within a
        // paste, at its end); prompts wait on for their key.
        followScreenRows(state);
        if (!acceptMouse) break;
        session.lastChar = 0;
        return keys::kResize;
    }
  }
}

void beep(SessionState& session) {
  session.keyBeeped = true;
  if (session.pasting) {
    session.pasteBeepPending = true;
    return;
  }
  session.console->tone(800, 100);
}

void beepOncePerKey(SessionState& session) {
  if (!session.keyBeeped) beep(session);
}

void toggleInsertMode(EditorState& state) {
  state.document.insertMode = !state.document.insertMode;
  showTypingCursor(state);
}

void showTypingCursor(EditorState& state) {
  if (state.document.insertMode)
    state.session.console->setCursorShape(6, 7);
  else
    state.session.console->setCursorShape(0, 7);
}

}  // namespace kelmet
