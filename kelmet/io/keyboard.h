// Reading keys with the Shift rule, the beep, and the insert/overwrite cursor.
#pragma once

#include "kelmet/io/key_code.h"

namespace kelmet {

struct EditorState;
struct SessionState;

// Waits for one key and returns its KeyCode, mapped from the console's key event
// (a character, plus 0x100 with Shift; an extended key's scan code times 0x100);
// sets lastChar and keyPasted. A hangup reported by the console instead of a key
// ends the program here (emergency dump when modified). A typed character that
// code page 866 lacks beeps and is skipped; the end of a paste returns
// keys::kNone (ignored by every key wait) so that the main loop draws what the
// paste typed. A resize makes the layout follow the screen's new height; it
// returns keys::kResize where the mouse is read (the main loop), else it is
// skipped.
// Mouse reports are skipped, unless acceptMouse (the main loop only: prompts,
// boxes and the help ignore the mouse): then one returns keys::kMouse with the
// report in state.session.mouse.
KeyCode readKey(EditorState& state, bool acceptMouse = false);

// 800 Hz for 100 ms; during a paste only once, when it ends.
void beep(SessionState& session);
// The beep, unless the key being acted on has sounded it already (the main loop
// clears that at every key).
void beepOncePerKey(SessionState& session);

// Flips insertMode and sets the matching cursor shape (underline / block).
void toggleInsertMode(EditorState& state);
// Sets the cursor shape of the typing mode again (after it was hidden).
void showTypingCursor(EditorState& state);

}  // namespace kelmet
