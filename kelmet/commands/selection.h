// The selection update and the cut, delete, copy and paste commands over the cut buffer.
#pragma once

namespace kelmet {

struct EditorState;

void updateSelection(EditorState& state);
void emptyCutBuffer(EditorState& state);
void cutSelection(EditorState& state, bool keep);
void pasteCutBuffer(EditorState& state);

void cutCommand(EditorState& state);              // Shift + Del
void deleteSelectionCommand(EditorState& state);  // Ctrl-Del
void copyCommand(EditorState& state);             // Ctrl-Ins
void pasteCommand(EditorState& state);            // Shift + Ins

}  // namespace kelmet
