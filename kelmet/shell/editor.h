// Start-up, the main loop, the exit prompt and F2: the spine of the editor.
#pragma once

#include <optional>
#include <string>

namespace kelmet {

struct EditorState;

// Runs the editor on the form named by fileName (none: the usage screen). Never
// returns: every way out ends through state.session.console->endProgram(status).
// state.session.console must be set.
[[noreturn]] void runKelmet(EditorState& state, const std::optional<std::string>& fileName);

// The usage screen for a form that cannot be opened: any key ends the program with
// that key's code, and once the terminal is given back the usage line and the line
// "kelmet: <refusal>" are left on the standard error stream.
[[noreturn]] void refuseToStart(EditorState& state, const std::string& refusal);

// The main loop alone, on a state that start-up has prepared (tests resume an
// editor with it after its key script ran out).
[[noreturn]] void mainLoop(EditorState& state);

// What every key begins with, after the previous key's command: derive the
// window position and the cursor's screen column, extend the selection after
// a selecting key, and record the cursor's position (prevCursorLine and
// prevCursorColumn) for the commands that restore it.
void beginKey(EditorState& state);

// One iteration's drawing half: beginKey, then render, info line, cursor, frame.
void drawFrame(EditorState& state);

// Esc: ends the program when the form is unmodified; otherwise the exit prompt.
void exitCommand(EditorState& state);
// F2 while editing.
void saveCommand(EditorState& state);

}  // namespace kelmet
