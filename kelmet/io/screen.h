// Writers of the ScreenImage and the copies of the image to the console: the
// screen services that commands, the emergency path and the shell share.
#pragma once

#include <cstdint>
#include <string_view>

namespace kelmet {

struct EditorState;

// Colours of the image outside the text window, and of the window's cells.
inline constexpr std::uint8_t kFrameColour = 0x70;
inline constexpr std::uint8_t kColumnColour = 0x1F;
inline constexpr std::uint8_t kHeaderColour = 0x50;

// Character bytes only; colours stay. Text is code page 866 bytes.
void writeText(EditorState& state, int cell, std::string_view text);
void blankCells(EditorState& state, int cell, int count);
// Writes value right-aligned so that its last digit is at lastCell.
void writeNumber(EditorState& state, int lastCell, std::int32_t value);

// Copies screen columns left..right, rows top..bottom (1-based) from consecutive
// image cells starting at sourceCell.
void copyToScreen(EditorState& state, int left, int top, int right, int bottom, int sourceCell);
void placeCursor(EditorState& state, int column, int row);

}  // namespace kelmet
