// The selection update and the cut, delete, copy and paste commands over the cut buffer.
#pragma once

#include "kelmet/document/form_position.h"

namespace kelmet {

struct EditorState;

void updateSelection(EditorState& state);
void emptyCutBuffer(EditorState& state);
void cutSelection(EditorState& state, bool keep);
void pasteCutBuffer(EditorState& state);

// Fills the cut buffer with exactly the pairs cutSelection(keep 1) would save,
// without changing the form, the marks or modified.
void copySelection(EditorState& state);

// Makes `line` the cursor's row: its row in the window when the window shows it,
// else the window's top row (the window then starts at that line).
void bringLineIntoWindow(EditorState& state, LineNumber line);

void cutCommand(EditorState& state);              // Shift + Del
void deleteSelectionCommand(EditorState& state);  // Ctrl-Del
void copyCommand(EditorState& state);             // Ctrl-Ins
void pasteCommand(EditorState& state);            // Shift + Ins

}  // namespace kelmet
