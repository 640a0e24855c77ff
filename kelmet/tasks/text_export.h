// The form's text for other programs: UTF-8, every byte as the glyph the editor
// shows for it, every line ended with LF.
#pragma once

#include <ostream>

namespace kelmet {

struct EditorState;

void writeFormText(const EditorState& state, std::ostream& out);

}  // namespace kelmet
