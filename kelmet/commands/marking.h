// Fill mode and layout mode, and marking the selection as header or column cells.
#pragma once

#include <cstdint>

namespace kelmet {

struct EditorState;

void toggleLayoutMode(EditorState& state);                              // F6
void markSelection(EditorState& state, std::uint8_t attribute, std::uint8_t other);
void markHeaderCommand(EditorState& state);                             // F7
void markColumnCommand(EditorState& state);                             // F8

}  // namespace kelmet
