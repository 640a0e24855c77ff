// Rendering of the text window from the line store, with the colours of header
// and column cells and the selection highlight, and the number and code fields of
// the info line.
#include <cstdint>
#include <string>

#include "kelmet/document/editor_state.h"
#include "kelmet/document/line_walk.h"
#include "kelmet/document/view_positions.h"
#include "kelmet/io/screen.h"
#include "kelmet/io/texts.h"
#include "kelmet/shell/render.h"

namespace kelmet {

namespace {

// The text window's rows as rows of the screen image, which count from 0 (screen
// rows count from 1).
constexpr int kWindowFirstImageRow = imageRowOf(kWindowTopRow);
int windowLastImageRow(const ViewState& view) { return imageRowOf(view.layout.windowBottomRow()); }
constexpr int kMarkerLength = sizeof(texts::kModifiedMarker) - 1;

// Column cell 0x1F, header cell 0x50, each 0x12 higher when selected.
std::uint8_t cellColour(std::uint8_t attribute, bool selected) {
  std::uint8_t colour = hasHeaderBit(attribute) ? kHeaderColour : kColumnColour;
  if (selected) colour += 0x12;
  return colour;
}

// Whether text column `column` of a line with the given selection state is selected;
// rowSelected covers the lines strictly between the two marks.
bool isSelected(const DocumentState& document, bool rowSelected, LineNumber line, TextColumn column) {
  if (rowSelected) return true;
  const FormPosition& start = document.selStart;
  const FormPosition& end = document.selEnd;
  if (line == start.line && line == end.line) return start.column <= column && column < end.column;
  if (line == start.line) return column >= start.column;
  if (line == end.line) return column < end.column;
  return false;
}

// One window row (an image row) showing `line` from the window's first text column on.
void renderRow(EditorState& state, int row, LineChunk* head, LineNumber line) {
  DocumentState& document = state.document;
  ViewState& view = state.view;
  const TextColumn first = columnAtScreenColumn(view, 1);
  LinePosition p = LinePosition::at(head, first);
  const bool rowSelected = document.selStart.line < line && line < document.selEnd.line;
  ScreenCell* cells = &view.screen[row * kScreenColumns];
  for (int x = 0; x < kScreenColumns; ++x) {
    const bool selected = isSelected(document, rowSelected, line, first + x);
    if (!p.atEnd()) {
      cells[x].character = p.character();
      cells[x].colour = cellColour(p.attribute(), selected);
      p.advance();
    } else {
      // Beyond the line's end: empty cells coloured by the end-of-line attribute.
      cells[x].character = 0;
      cells[x].colour = cellColour(p.attribute(), selected);
    }
  }
}

// The file name from cell 1 up to the cell before the size field's gap: the size
// (last digit in cell 40) is written right after this and clears leftwards up to
// the first empty cell, so one empty cell must stay between the two. A name too
// long for the room keeps its end ("...forms/anketa.txt"), the file's own name.
void writeFileName(EditorState& state) {
  ViewState& view = state.view;
  if (state.session.noticeShown) return;  // it stands in the name's and the size's place
  int digits = 1;
  for (std::int32_t value = state.document.charCount; value >= 10; value /= 10) ++digits;
  const int gapCell = (kSizeLastCell - digits).value();
  const int room = gapCell - 1;
  const std::string& name = state.session.infoLineName;
  int cell = kFileNameCell.value();
  std::size_t from = 0;
  if (static_cast<int>(name.size()) > room) {
    for (; cell < kFileNameCell.value() + 3; ++cell) view.screen[cell].character = '.';
    from = name.size() - static_cast<std::size_t>(room - 3);
  }
  for (std::size_t i = from; i < name.size(); ++i) view.screen[cell++].character = static_cast<std::uint8_t>(name[i]);
  for (; cell <= gapCell; ++cell) view.screen[cell].character = 0;
}

char hexDigit(int value) { return static_cast<char>(value < 10 ? '0' + value : 'A' + value - 10); }

}  // namespace

void renderWindow(EditorState& state) {
  ViewState& view = state.view;
  LineChunk* head = view.topLineHead;
  LineNumber line = view.topLine;
  for (int row = kWindowFirstImageRow; row <= windowLastImageRow(view); ++row) {
    if (head == nullptr) {
      // Below the form's last line: empty, never highlighted.
      for (int x = 0; x < kScreenColumns; ++x) view.screen[row * kScreenColumns + x] = {0, kColumnColour};
      continue;
    }
    renderRow(state, row, head, line);
    head = line >= state.document.lineCount ? nullptr : nextLineOf(head);
    ++line;
  }
}

void updateInfoLine(EditorState& state) {
  DocumentState& document = state.document;
  ViewState& view = state.view;
  // The code of what the window shows under the cursor (0 past a line's end).
  const ScreenRow row = view.cursorRow;
  const ScreenColumn column = view.cursorScreenColumn;
  std::uint8_t under = 0;
  if (row >= kWindowTopRow && row <= view.layout.windowBottomRow() && column >= 1 && column <= kScreenColumns)
    under = view.screen[cellAt(column, row).value()].character;
  view.screen[kCodeCell.value()].character = static_cast<std::uint8_t>(hexDigit(under >> 4));
  view.screen[kCodeCell.value() + 1].character = static_cast<std::uint8_t>(hexDigit(under & 0x0F));

  writeFileName(state);
  if (!state.session.noticeShown) writeNumber(view, kSizeLastCell, document.charCount);
  writeNumber(view, kLineLastCell, document.cursorLine.value());

  // The column, counted from 1, left-aligned; then the trailing digits
  // of a longer number written before are cleared up to the first empty cell (never
  // past the end of the info line).
  char digits[12];
  int length = 0;
  for (std::uint32_t value = static_cast<std::uint32_t>(document.cursorColumn.value()) + 1;;) {
    digits[length++] = static_cast<char>('0' + value % 10);
    value /= 10;
    if (value == 0) break;
  }
  int cell = kColumnFirstCell.value();
  while (length > 0 && cell < kScreenColumns) view.screen[cell++].character = static_cast<std::uint8_t>(digits[--length]);
  while (cell < kScreenColumns && view.screen[cell].character != 0) view.screen[cell++].character = 0;

  // "F2-Запись" while there are unsaved changes.
  if (document.modified)
    writeText(view, view.layout.markerCell(), texts::kModifiedMarker);
  else
    blankCells(view, view.layout.markerCell(), kMarkerLength);
}

}  // namespace kelmet
