// The command-line task that makes a form from plain text: kelmet --from-text
// TEXT OUT reads the UTF-8 text and writes it as the new form pair OUT and its
// attribute file, created as a new form's first save creates them (never over
// a file that exists).
#pragma once

#include <string>

namespace kelmet {

// The exit status: 0 when the pair was written, 1 (with the reasons on the
// standard error stream, and nothing written) otherwise. With `approximate`, a
// typographic character that has a plain counterpart is written as that, and
// each such character is named on the standard error stream.
int formFromText(const std::string& textName, const std::string& out, bool approximate);

}  // namespace kelmet
