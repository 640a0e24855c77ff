// Putting one character at the cursor: overwrite, typed insertion and pasted
// insertion, with field-bounded insertion inside bounded runs.
#pragma once

#include <cstdint>

#include "kelmet/document/edit_reach.h"
#include "kelmet/document/line_walk.h"

namespace kelmet {

struct EditorState;

enum class Insertion : int { overwrite = 0, typed = 1, pasted = 2 };

// Requires the location fields to describe the cursor. On return currentChunk and
// chunkOffset designate the cell holding the character, which is also returned;
// cursorColumn is unchanged. lostCharacter, where given, tells whether a
// character other than a space was pushed out of a bounded run (its last one):
// the run keeps its width, so that character is lost.
LinePosition insertCell(EditorState& state, Insertion mode, std::uint8_t character, bool* lostCharacter = nullptr);

// What insertCell may change from the cursor on (for the edit history): the rest
// of a bounded run, which moves right keeping its width, the cell overwritten,
// or nothing where the line only grows (past its end, or a plain insertion).
EditReach insertionReach(const EditorState& state, Insertion mode);

}  // namespace kelmet
