// Selection and cut buffer commands. (Not yet written.)
#include "kelmet/commands/selection.h"

#include "kelmet/document/editor_state.h"

namespace kelmet {

void updateSelection(EditorState&) {}
void emptyCutBuffer(EditorState&) {}
void cutSelection(EditorState&, bool) {}
void pasteCutBuffer(EditorState&) {}
void cutCommand(EditorState&) {}
void deleteSelectionCommand(EditorState&) {}
void copyCommand(EditorState&) {}
void pasteCommand(EditorState&) {}

}  // namespace kelmet
