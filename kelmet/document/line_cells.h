// Whole lines for code that looks at a form line by line from outside the store
// (the exports and the fill): a line's cells as plain strings, and putting text
// into a line as typing in overwrite mode does.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kelmet {

struct EditorState;
struct LineChunk;

// One line: a code page 866 character and a CellAttribute per cell, and the
// line's end-of-line attribute.
struct LineCells {
  std::string characters;
  std::string attributes;
  std::uint8_t endAttribute = 0;
};

// Calls visit with every line of the form in order, lines numbered from 1.
void forEachLine(const EditorState& state, const std::function<void(std::int32_t, const LineCells&)>& visit);

// Types the characters into the line whose head is given, from `column` on (which
// lies within the line or at its end), as overwrite mode does: a cell that exists
// keeps its attribute; past the line's end the line grows by cells with its
// end-of-line attribute. The cursor is not moved.
void overwriteCells(EditorState& state, LineChunk* head, std::int32_t column, std::string_view characters);

}  // namespace kelmet
