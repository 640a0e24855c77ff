// The form's text for other programs: UTF-8, every byte as the glyph the editor
// shows for it, every line ended with LF.
#pragma once

namespace kelmet {

class FormReader;
class OutputBuffer;

// Writes the form as it is read; false on a read error (the reader says why).
bool writeFormText(FormReader& form, OutputBuffer& out);

}  // namespace kelmet
