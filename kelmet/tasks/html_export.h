// The form as a self-contained HTML page that looks like the editor's window: a
// title row in the frame's colours with the file name and the size, then every
// line of the form in one <pre>, labels and fields in the editor's colours and
// each line filled to the window's width with the colour of its end. Every
// character outside printable ASCII, and every one HTML gives a meaning to, is
// written as a character reference, so the page is plain ASCII.
#pragma once

#include <ostream>
#include <string>

namespace kelmet {

struct EditorState;

void writeFormHtml(const EditorState& state, const std::string& fileName, std::ostream& out);

}  // namespace kelmet
