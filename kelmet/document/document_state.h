// DocumentState: the form being edited, as edits see it: the line store and the
// cursor's place in it, the counters, the selection marks, the modes that shape
// an edit, the cut buffer and the history. A command that changes only this part
// changes the form; everything it shows goes through the view.
#pragma once

#include <cstdint>

#include "kelmet/document/chunk_pool.h"
#include "kelmet/document/cut_buffer.h"
#include "kelmet/document/form_position.h"
#include "kelmet/document/history.h"
#include "kelmet/document/line_chunk.h"

namespace kelmet {

struct DocumentState {
  // The cursor: where edits happen. It may stand past the end of its line.
  LineNumber cursorLine = 1;
  TextColumn cursorColumn = 0;
  // The cursor as it was when the current key was read (a refused command goes
  // back there; the selection grows from it).
  LineNumber prevCursorLine = 1;
  TextColumn prevCursorColumn = 0;

  // Counters.
  std::int32_t lineCount = 1;
  std::int32_t charCount = 0;  // size of the form as a text file
  // The largest value lineCount, charCount and a line's length may reach; an edit
  // that would pass it is refused. Tests make it small.
  std::int64_t counterLimit = 2147483647;

  // The store and the cursor's place in it (valid after locateCursor).
  LineChunk* firstLineHead = nullptr;
  LineChunk* currentLineHead = nullptr;
  LineChunk* currentChunk = nullptr;
  // chunkRemainder tells by its sign where the cursor stands (the accessors below
  // name the cases): on a cell of currentChunk, when above 0 (the cells from the
  // cursor's to the chunk's end, its own included); at the line's end, when 0; past
  // the end, when below 0 (minus the free columns between the end and the cursor).
  std::int32_t chunkRemainder = 0;
  std::int32_t chunkOffset = 0;
  LineChunk* spareChunk = nullptr;
  // Head of the form's last line, kept by split and join once it is known
  // (nullptr: not known yet; the first Ctrl-End finds it by walking).
  LineChunk* lastLineHead = nullptr;

  // Selection: selStart inclusive, selEnd exclusive, selStart never after selEnd.
  // selecting: the current key extends it; wasSelecting: the previous key did.
  FormPosition selStart;
  FormPosition selEnd;
  bool selecting = false;
  bool wasSelecting = false;

  // The modes that shape an edit, and whether the form has unsaved changes.
  bool insertMode = false;  // turned on by the start-up toggle
  bool layoutMode = false;
  bool modified = false;

  // Cut buffer: newest block and the bytes used in it (0..40, even).
  ClipBlock* cutBufferHead = nullptr;
  std::int16_t cutBufferFill = 0;

  // Where every chunk of the store comes from; destroyed with the state.
  ChunkPool chunkPool;

  // What the steps so far changed, for undo and redo.
  History history;

  // The number of the form's last line.
  LineNumber lastLine() const { return lineCount; }

  // The cursor on a cell of currentChunk (otherwise at or past the line's end),
  // and that cell's index in the chunk.
  bool cursorOnCell() const { return chunkRemainder > 0; }
  int cursorCellIndex() const { return currentChunk->count - chunkRemainder; }
  bool cursorPastLineEnd() const { return chunkRemainder < 0; }
  // The free columns between the line's end and the cursor (0 unless past the end):
  // the spaces an edit at the cursor appends first.
  std::int32_t freeColumnsToCursor() const { return chunkRemainder < 0 ? -chunkRemainder : 0; }
  // The column of the line's end, for a cursor at or past it.
  TextColumn lineEndColumn() const { return cursorColumn + chunkRemainder; }
};

// Marks the form as having changes not yet saved.
inline void markModified(DocumentState& document) { document.modified = true; }

}  // namespace kelmet
