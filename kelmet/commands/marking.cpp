// Mode switch and marking. (Not yet written.)
#include "kelmet/commands/marking.h"

#include "kelmet/document/editor_state.h"

namespace kelmet {

void toggleLayoutMode(EditorState&) {}
void markSelection(EditorState&, std::uint8_t, std::uint8_t) {}
void markHeaderCommand(EditorState&) {}
void markColumnCommand(EditorState&) {}

}  // namespace kelmet
