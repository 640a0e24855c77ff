// Character insertion and overwrite. (Not yet written.)
#include "kelmet/document/insertion.h"

#include "kelmet/document/editor_state.h"

namespace kelmet {

void insertCell(EditorState&, InsertMode, std::uint8_t) {}

}  // namespace kelmet
