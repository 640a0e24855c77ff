// The form as a self-contained HTML page that looks like the editor's window: a
// title row in the frame's colours with the file name and the size, then every
// line of the form in one <pre>, labels and fields in the editor's colours and
// each line filled to the window's width with the colour of its end. Every
// character outside printable ASCII, and every one HTML gives a meaning to, is
// written as a character reference, so the page is plain ASCII. Control
// characters of the file name show as the editor's glyphs, as in the form.
#pragma once

#include <string>

namespace kelmet {

class FormReader;
class OutputBuffer;

// Reads the form twice: once for the longest line and the size (the form may be
// opened without its attributes for this), then for the rows. False on a read
// error (the reader says why).
bool writeFormHtml(FormReader& form, const std::string& fileName, OutputBuffer& out);

}  // namespace kelmet
