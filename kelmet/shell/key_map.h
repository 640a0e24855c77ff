// The key map: which KeyCode starts which command, and the typing rule for keys
// outside the map.
#pragma once

#include <span>

#include "kelmet/io/key_code.h"

namespace kelmet {

struct EditorState;

using Command = void (*)(EditorState&);

struct KeyBinding {
  KeyCode key;
  Command command;
};

// The key map itself, for the checks that the key help describes every key.
std::span<const KeyBinding> keyMap();

// Whether key may change the form or its files: typing, the edits, undo and
// redo, the search prompt (which can replace), F2. Motion, selection, copy, the
// help, the mode switches and leaving do not.
bool keyChangesForm(const EditorState& state, KeyCode key);

// Runs the command bound to key, or the typing rule.
void dispatchKey(EditorState& state, KeyCode key);

// The typing rule: types lastChar at the cursor (F5 types 0).
void typeCharacter(EditorState& state);

}  // namespace kelmet
