// F1: the help screen over the text window, made from the key help table.
#pragma once

namespace kelmet {

struct EditorState;

// Shows the help (PgDn / PgUp turn its pages) until another key, which closes
// it unacted on; the window is then drawn again as it was.
void helpCommand(EditorState& state);

}  // namespace kelmet
