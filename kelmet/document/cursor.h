// The cursor's place in the line store, the window following the cursor, and the
// adjustments that keep the selection marks on their text while edits move it.
#pragma once

#include <cstdint>

#include "kelmet/document/form_position.h"

namespace kelmet {

struct DocumentState;
struct EditorState;
struct ViewState;

// Sets currentLineHead, currentChunk, chunkRemainder and chunkOffset from
// topLineHead, cursorRow and cursorColumn. The cursor line must lie in the window.
void locateCursor(EditorState& state);

// The second half of locateCursor: currentChunk, chunkRemainder and chunkOffset for
// cursorColumn on the line whose head is already in currentLineHead.
void locateCursorInLine(DocumentState& document);

// Line 1, column 0, with the window at the form's top (and currentLineHead,
// currentChunk at line 1's head).
void placeCursorAtStart(EditorState& state);

// The cursor's position from the location fields: the cell under the cursor, or
// the line's end position (with the line's length as its column) when the cursor
// stands at or past the line's end.
struct LinePosition;
LinePosition cursorPosition(const DocumentState& document);

// Scrolls the window sideways when cursorColumn left the 80 visible columns.
void followCursorHorizontally(EditorState& state);

// Scrolls the window when cursorLine left it; currentLineHead must be the cursor
// line's head. placeAtBottom puts the line in the bottom row (as low as possible).
void followCursorVertically(EditorState& state, bool placeAtBottom);

// delta is +1 or -1; fieldEnd is the column after the bounded field the edit is in.
void shiftMarksOnLine(const DocumentState& document, FormPosition& mark, int delta);
void shiftMarksInField(const DocumentState& document, FormPosition& mark, int delta, TextColumn fieldEnd);
void moveMarksAfterSplit(const DocumentState& document, FormPosition& mark);
void moveMarksAfterJoin(const DocumentState& document, FormPosition& mark);

// The head of line `number` (1-based), counted from firstLineHead.
struct LineChunk;
LineChunk* lineHeadAt(const DocumentState& document, LineNumber number);

}  // namespace kelmet
