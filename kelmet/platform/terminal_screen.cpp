// Composing terminal frames from the editor's screen image: the differences
// against the copy of what the terminal shows, as UTF-8 glyphs of code page 866
// with the PC colours mapped to the terminal's sixteen.
#include "kelmet/platform/terminal_screen.h"

#include <algorithm>

#include "kelmet/platform/cp866.h"

namespace kelmet {

namespace {

// PC colour numbers 0-7 (black, blue, green, cyan, red, magenta, brown, light
// grey) as ANSI colour numbers (black, red, green, yellow, blue, magenta, cyan, white).
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Unchanged cells shorter than this between two changed ones are sent again
// rather than jumping over them with a cursor position (which costs more).
constexpr int kLongestBridge = 3;

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

// Frames with more cell bytes than this are wrapped in synchronized output, so
// that the terminal shows them whole; a smaller one arrives in one read anyway.
constexpr std::size_t kSynchronizedFrame = 256;

void appendCursorPosition(std::string& out, int column, int row) {
  out += "\x1b[";
  if (row != 1 || column != 1) {
    appendNumber(out, row);
    if (column != 1) {
      out += ';';
      appendNumber(out, column);
    }
  }
  out += 'H';
}

int foregroundCode(int pc) { return (pc & 8 ? 90 : 30) + kAnsiOfPc[pc & 7]; }
int backgroundCode(int pc) { return (pc & 8 ? 100 : 40) + kAnsiOfPc[pc & 7]; }

// Positions the cursor; on the row it is known to be on, by the column alone
// (absolute, so a glyph drawn wider than expected cannot shift it).
void moveCursor(std::string& out, int column, int row, int& currentRow) {
  if (row == currentRow) {
    out += "\x1b[";
    if (column != 1) appendNumber(out, column);
    out += 'G';
  } else {
    appendCursorPosition(out, column, row);
  }
  currentRow = row;
}

}  // namespace

void appendColour(std::string& out, std::uint8_t colour, int previous) {
  const int fg = colour & 0x0F;
  const int bg = colour >> 4;
  const bool fgChanged = previous < 0 || (previous & 0x0F) != fg;
  const bool bgChanged = previous < 0 || (previous >> 4) != bg;
  if (!fgChanged && !bgChanged) return;
  out += "\x1b[";
  if (fgChanged) appendNumber(out, foregroundCode(fg));
  if (fgChanged && bgChanged) out += ';';
  if (bgChanged) appendNumber(out, backgroundCode(bg));
  out += 'm';
}

void TerminalScreen::show(const Frame& frame) {
  changed_ = true;
  wanted_ = frame.image;
  cursorColumn_ = std::clamp(frame.cursorColumn, 1, kScreenColumns);
  cursorRow_ = std::clamp(frame.cursorRow, 1, kScreenRows);
}

void TerminalScreen::setCursorShape(int firstLine, int lastLine) {
  // A cell is 8 scan lines; a cursor that starts in the lower half is an underline.
  shape_ = (firstLine >= 4 && lastLine >= firstLine) ? 1 : 2;
}

void TerminalScreen::resize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  shownKnown_ = false;
  messageShown_ = false;
  shownCursorColumn_ = shownCursorRow_ = 0;
}

void TerminalScreen::setColour(std::string& out, std::uint8_t colour) {
  appendColour(out, colour, colour_);
  colour_ = colour;
}

void TerminalScreen::composeFrame(std::string& out) {
  if (shape_ != shownShape_) {
    if (linuxConsole_)
      out += shape_ == 1 ? "\x1b[?2c" : "\x1b[?6c";
    else
      out += shape_ == 1 ? "\x1b[4 q" : "\x1b[2 q";
    shownShape_ = shape_;
  }
  if (fits() && shownKnown_ && !changed_) return;  // e.g. keys of a paste: nothing drawn yet
  if (fits())
    composeCells(out);
  else
    composeMessage(out);
}

void TerminalScreen::composeMessage(std::string& out) {
  if (messageShown_) return;
  std::string text = "kelmet needs a terminal of at least 80x25; this one is " +
                     std::to_string(columns_) + "x" + std::to_string(rows_);
  if (columns_ > 0 && static_cast<int>(text.size()) > columns_) text.resize(static_cast<std::size_t>(columns_));
  out += "\x1b[0m\x1b[H\x1b[2J";
  out += text;
  colour_ = -1;
  messageShown_ = true;
  shownKnown_ = false;
  shownCursorColumn_ = shownCursorRow_ = 0;
}

void TerminalScreen::composeCells(std::string& out) {
  std::string cells;
  // Automatic wrap is off, so writing cells never moves the cursor off its row.
  int currentRow = shownCursorRow_;
  if (!shownKnown_) {
    // Clear with the terminal's own colours, so that the part of a larger
    // terminal beyond 80x25 stays plain.
    cells += "\x1b[0m\x1b[H\x1b[2J";
    colour_ = -1;
  }
  for (int row = 0; row < kScreenRows; ++row) {
    const ScreenCell* want = &wanted_[row * kScreenColumns];
    ScreenCell* have = &shown_[row * kScreenColumns];
    auto differs = [&](int column) { return !shownKnown_ || !(want[column] == have[column]); };
    int column = 0;
    while (column < kScreenColumns) {
      if (!differs(column)) {
        ++column;
        continue;
      }
      // A run of changed cells, bridging short gaps of unchanged ones.
      int end = column + 1;
      for (;;) {
        while (end < kScreenColumns && differs(end)) ++end;
        int next = end;
        while (next < kScreenColumns && next - end < kLongestBridge + 1 && !differs(next)) ++next;
        if (next < kScreenColumns && next - end <= kLongestBridge && differs(next))
          end = next;
        else
          break;
      }
      moveCursor(cells, column + 1, row + 1, currentRow);
      for (int c = column; c < end; ++c) {
        setColour(cells, want[c].colour);
        appendUtf8(cells, want[c].character == 0 ? U' ' : cp866Glyph(want[c].character));
        have[c] = want[c];
      }
      column = end;
    }
  }
  shownKnown_ = true;
  changed_ = false;
  const bool cursorMoved = cursorColumn_ != shownCursorColumn_ || cursorRow_ != shownCursorRow_;
  if (cells.empty() && !cursorMoved) return;
  const bool synchronized = cells.size() > kSynchronizedFrame;
  if (synchronized) out += "\x1b[?2026h";
  out += cells;
  // Writing cells moves the terminal's cursor (by an amount that depends on how
  // wide it draws each glyph), so the cursor is placed again after any.
  moveCursor(out, cursorColumn_, cursorRow_, currentRow);
  shownCursorColumn_ = cursorColumn_;
  shownCursorRow_ = cursorRow_;
  if (synchronized) out += "\x1b[?2026l";
}

}  // namespace kelmet
