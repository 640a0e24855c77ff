// Writers of the ScreenImage, the rendering of the text window, the info line,
// the modified marker, and the copies of the image to the console.
#pragma once

#include <cstdint>
#include <string_view>

namespace kelmet {

struct EditorState;

// Colours of the image outside the text window, and of the window's cells.
inline constexpr std::uint8_t kFrameColour = 0x70;
inline constexpr std::uint8_t kColumnColour = 0x1F;

// Character bytes only; colours stay. Text is code page 866 bytes.
void writeText(EditorState& state, int cell, std::string_view text);
void blankCells(EditorState& state, int cell, int count);
void writeNumber(EditorState& state, int lastCell, std::int32_t value);

// Sets modified (showing "F2-Запись" the first time) and asks for a full redraw.
void markModified(EditorState& state);

// Rebuilds rows 1-23 from the line store at the window position.
void renderWindow(EditorState& state);

// Writes the code, count, line and column fields of row 0 and records
// prevCursorLine / prevCursorColumn.
void updateInfoLine(EditorState& state);

// Copies screen columns left..right, rows top..bottom (1-based) from consecutive
// image cells starting at sourceCell.
void copyToScreen(EditorState& state, int left, int top, int right, int bottom, int sourceCell);
void placeCursor(EditorState& state, int column, int row);

}  // namespace kelmet
