// The terminal's screen as the backend keeps it: the image the editor wants shown,
// a copy of what the terminal shows, and the composing of one frame: the bytes
// that bring the terminal from the one to the other (only the cells that differ,
// the cursor position and shape), or the "too small" message.
#pragma once

#include <array>
#include <string>

#include "kelmet/platform/screen_image.h"

namespace kelmet {

class TerminalScreen {
 public:
  explicit TerminalScreen(bool linuxConsole) : linuxConsole_(linuxConsole) {}

  // The editor's side: what should be on the screen.
  void show(const Frame& frame);
  void setCursorShape(int firstLine, int lastLine);

  // The terminal now has this size, and what it shows is unknown: the next frame
  // clears it and paints everything (or shows the message when it is too small).
  void resize(int columns, int rows);
  bool fits() const { return columns_ >= kScreenColumns && rows_ >= kMinScreenRows; }
  // The rows the editor may use on this terminal.
  int screenRows() const { return rows_ < kMinScreenRows ? kMinScreenRows : rows_ > kMaxScreenRows ? kMaxScreenRows : rows_; }

  // Appends the bytes of the next frame (nothing when the terminal already shows
  // the image) and takes them as shown.
  void composeFrame(std::string& out);

 private:
  using Cells = ScreenImage;
  void composeCells(std::string& out);
  void composeMessage(std::string& out);
  void setColour(std::string& out, std::uint8_t colour);

  bool linuxConsole_;
  Cells wanted_{};
  Cells shown_{};
  bool shownKnown_ = false;   // false: the terminal's content is unknown
  bool changed_ = true;       // the image or the cursor changed since the last frame
  bool messageShown_ = false;
  int columns_ = kScreenColumns;
  int rows_ = kScreenRows;
  int frameRows_ = kScreenRows;  // the rows of the image the editor wants shown
  int cursorColumn_ = 1, cursorRow_ = 1;
  int shownCursorColumn_ = 0, shownCursorRow_ = 0;  // 0: unknown
  int shape_ = 0, shownShape_ = 0;                  // 0 none, 1 underline, 2 block, 3 hidden
  int colour_ = -1;  // the colour byte the terminal's current attributes match; -1 unknown
};

// The bytes that select a PC colour byte's foreground and background (one or
// both parts, depending on what changed from previous; previous -1: unknown).
void appendColour(std::string& out, std::uint8_t colour, int previous);

}  // namespace kelmet
