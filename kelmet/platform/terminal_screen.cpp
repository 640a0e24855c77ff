// Composing terminal frames from the editor's screen image: the differences
// against the copy of what the terminal shows, as UTF-8 glyphs of code page 866
// with the PC colours mapped to the terminal's sixteen.
#include "kelmet/platform/terminal_screen.h"

#include <algorithm>

#include "kelmet/platform/console.h"
#include "kelmet/platform/cp866.h"

namespace kelmet {

namespace {

// PC colour numbers 0-7 (black, blue, green, cyan, red, magenta, brown, light
// grey) as ANSI colour numbers (black, red, green, yellow, blue, magenta, cyan, white).
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int kHidden = 3;  // the cursor shape that hides it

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
  const int rows = std::clamp(frame.rows, 1, kMaxScreenRows);
  if (rows != frameRows_) {
    // Rows that were not shown before hold nothing known: paint everything.
    frameRows_ = rows;
    shownKnown_ = false;
  }
  std::copy_n(frame.image.begin(), static_cast<std::size_t>(rows) * kScreenColumns, wanted_.begin());
  cursorColumn_ = std::clamp<int>(frame.cursorColumn.value(), 1, kScreenColumns);
  cursorRow_ = std::clamp<int>(frame.cursorRow.value(), 1, rows);
}

void TerminalScreen::setCursorShape(int firstLine, int lastLine) {
  // A cell is 8 scan lines; a cursor that starts in the lower half is an
  // underline; bit 5 of the first line hides it.
  if (firstLine & kHiddenCursorLine)
    shape_ = kHidden;
  else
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
    if (shape_ == kHidden) {
      out += "\x1b[?25l";
    } else {
      if (shownShape_ == kHidden) out += "\x1b[?25h";
      if (linuxConsole_)
        out += shape_ == 1 ? "\x1b[?2c" : "\x1b[?6c";
      else
        out += shape_ == 1 ? "\x1b[4 q" : "\x1b[2 q";
    }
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
  // "Нужен терминал не меньше 80x24, а этот 70x20; Ctrl+C - выход", in the
  // screen's language.
  const std::string text = "\u041d\u0443\u0436\u0435\u043d \u0442\u0435\u0440\u043c\u0438\u043d\u0430\u043b "
                           "\u043d\u0435 \u043c\u0435\u043d\u044c\u0448\u0435 " +
                           std::to_string(kScreenColumns) + "x" + std::to_string(kMinScreenRows) +
                           ", \u0430 \u044d\u0442\u043e\u0442 " + std::to_string(columns_) + "x" +
                           std::to_string(rows_) + "; Ctrl+C - \u0432\u044b\u0445\u043e\u0434";
  out += "\x1b[0m\x1b[H\x1b[2J";
  // As many characters as the terminal's row holds (a UTF-8 character is one
  // lead byte and its continuation bytes).
  int characters = 0;
  for (const char c : text) {
    const bool lead = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (lead && columns_ > 0 && ++characters > columns_) break;
    out += c;
  }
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
    // terminal beyond the editor's screen stays plain.
    cells += "\x1b[0m\x1b[H\x1b[2J";
    colour_ = -1;
  }
  // The frame's rows, as far as the terminal has them (a frame composed for a
  // taller terminal until the editor follows the new size).
  const int rows = std::min(frameRows_, rows_);
  for (int row = 0; row < rows; ++row) {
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
  const int cursorRow = std::min(cursorRow_, rows);
  const bool cursorMoved = cursorColumn_ != shownCursorColumn_ || cursorRow != shownCursorRow_;
  if (cells.empty() && !cursorMoved) return;
  const bool synchronized = cells.size() > kSynchronizedFrame;
  if (synchronized) out += "\x1b[?2026h";
  out += cells;
  // Writing cells moves the terminal's cursor (by an amount that depends on how
  // wide it draws each glyph), so the cursor is placed again after any.
  moveCursor(out, cursorColumn_, cursorRow, currentRow);
  shownCursorColumn_ = cursorColumn_;
  shownCursorRow_ = cursorRow;
  if (synchronized) out += "\x1b[?2026l";
}

}  // namespace kelmet
