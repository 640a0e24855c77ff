// The key map: which KeyCode starts which command, and the typing rule for keys
// outside the map.
#pragma once

#include <cstdint>
#include <span>

#include "kelmet/io/key_code.h"

namespace kelmet {

struct EditorState;

using Command = void (*)(EditorState&);

// How a command may change the form, in growing order (from cells on, the form
// itself changes). A command that changes cells or lines records what it
// changes in the edit history (kelmet/document/history.h), so that one undo
// gives the form back; the key map's test runs every row on a form and holds it
// to what its row says.
enum class FormChange : std::uint8_t {
  nothing,  // neither the form nor the cursor (a mode, a save, the help, the exit prompt)
  cursor,   // the cursor, the window or the selection, never the form
  cells,    // cells of the cursor's line: one step of the history
  lines,    // any lines: one step of the history
  history,  // replays a step of the history (undo, redo), recording none
};

struct KeyBinding {
  KeyCode key;
  Command command;
  FormChange change;
};

// What the typing rule changes (typed characters and F5).
inline constexpr FormChange kTypingChange = FormChange::cells;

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
