// Cursor motion under the fill-mode discipline: the scans and the motion commands.
#pragma once

#include "kelmet/document/form_position.h"

namespace kelmet {

struct EditorState;

void cursorLeft(EditorState& state);
void cursorRight(EditorState& state);
void cursorHome(EditorState& state);
void cursorEnd(EditorState& state);
void cursorDown(EditorState& state, LineNumber limitLine);
void cursorUp(EditorState& state, LineNumber limitLine);
void nextField(EditorState& state, bool headerPassed);
// nextField where a field follows; false (no beep, the cursor stays) where none does.
bool nextFieldIfAny(EditorState& state, bool headerPassed);
void previousField(EditorState& state);

// Key commands.
void leftCommand(EditorState& state);
void rightCommand(EditorState& state);
void homeCommand(EditorState& state);
void endCommand(EditorState& state);
void upCommand(EditorState& state);
void downCommand(EditorState& state);
void pageUpCommand(EditorState& state);
void pageDownCommand(EditorState& state);
void ctrlHomeCommand(EditorState& state);
void ctrlEndCommand(EditorState& state);
void ctrlPageUpCommand(EditorState& state);
void ctrlPageDownCommand(EditorState& state);
void tabCommand(EditorState& state);
void shiftTabCommand(EditorState& state);
// Enter in fill mode (layout mode splits the line: enterCommand in editing.h).
void fillModeEnter(EditorState& state);

}  // namespace kelmet
