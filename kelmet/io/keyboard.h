// Reading keys with the Shift rule, the beep, and the insert/overwrite cursor.
#pragma once

#include "kelmet/io/key_code.h"

namespace kelmet {

struct EditorState;

// Waits for one key and returns its KeyCode; sets lastChar. A hangup reported by
// the console instead of a key ends the program here (emergency dump when modified).
KeyCode readKey(EditorState& state);

// 800 Hz for 100 ms.
void beep(EditorState& state);

// Flips insertMode and sets the matching cursor shape (underline / block).
void toggleInsertMode(EditorState& state);

}  // namespace kelmet
