// Writers of the ScreenImage and the frames sent to the console: the screen
// services that commands, the emergency path and the shell share.
#pragma once

#include <cstdint>
#include <string_view>

#include "kelmet/document/screen_layout.h"

namespace kelmet {

struct EditorState;
struct ViewState;

// Colours of the image outside the text window, and of the window's cells.
inline constexpr std::uint8_t kFrameColour = 0x70;
inline constexpr std::uint8_t kColumnColour = 0x1F;
inline constexpr std::uint8_t kHeaderColour = 0x50;

// Character bytes only; colours stay. Text is code page 866 bytes.
void writeText(ViewState& view, ImageCell cell, std::string_view text);
void blankCells(ViewState& view, ImageCell cell, int count);
// Writes value right-aligned so that its last digit is at lastCell.
void writeNumber(ViewState& view, ImageCell lastCell, std::int32_t value);

// Where the next frame puts the cursor (1-based screen position).
void placeCursor(ViewState& view, ScreenColumn column, ScreenRow row);
// Hands the image and the cursor to the console as its next frame; rowsRedrawn:
// how many rows from the top were composed anew since the frame before.
void showFrame(EditorState& state, int rowsRedrawn = kMaxScreenRows);
// Takes the console's screen height, when it changed, as the layout's: the
// key-hint line moves to the new last row, the window takes every row between,
// the cursor's line stays in it, and the next frame redraws everything.
void followScreenRows(EditorState& state);
// Composes a box into the image at its place, its cells row after row from text
// (the rest of the box empty), black on light grey, and shows the frame. The
// window rows under it come back with the next full redraw.
void showBox(EditorState& state, const BoxPlace& place, std::string_view text);
// The same with the text behind the one empty cell a box starts with.
void showBoxText(EditorState& state, const BoxPlace& place, std::string_view text);

}  // namespace kelmet
