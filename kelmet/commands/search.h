// The search prompt, search and replace-all.
#pragma once

namespace kelmet {

struct EditorState;

// F3: the prompt loop, then the search run.
void searchCommand(EditorState& state);
// Finds the next occurrence after the cursor; true and the cursor moved, or false after a beep.
bool searchForward(EditorState& state);
// One search, or with replaceAll every replacement up to the failing search; ends
// with a full redraw request.
void runSearch(EditorState& state);

}  // namespace kelmet
