// The key map: which KeyCode starts which command, and the typing rule for keys
// outside the map.
#pragma once

#include "kelmet/io/key_code.h"

namespace kelmet {

struct EditorState;

using Command = void (*)(EditorState&);

struct KeyBinding {
  KeyCode key;
  Command command;
};

// Runs the command bound to key, or the typing rule.
void dispatchKey(EditorState& state, KeyCode key);

// The typing rule: types lastChar at the cursor (F5 types 0).
void typeCharacter(EditorState& state);

}  // namespace kelmet
