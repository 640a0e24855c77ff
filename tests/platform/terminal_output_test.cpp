// The terminal backend's output as a real terminal emulator (libvterm) shows it:
// glyphs, colours, cursor position and shape, the bell, a larger and a smaller
// terminal, and frames that send only what changed.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kelmet/platform/cp866.h"
#include "kelmet/platform/terminal_console.h"
#include "tests/platform/vterm_emulator.h"

namespace kelmet {
namespace {

using testing::Emulator;

constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The console on pipes: keys go in through one, the terminal's bytes come out of
// the other into the emulator.
class TerminalOutput : public ::testing::Test {
 protected:
  void start(TerminalOptions options, int rows = 25, int columns = 80) {
    ASSERT_EQ(pipe2(keys_, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(screen_, O_CLOEXEC | O_NONBLOCK), 0);
    emulator_ = std::make_unique<Emulator>(rows, columns);
    console_ = std::make_unique<TerminalConsole>(keys_[0], screen_[1], options);
  }
  void start80x25(int linuxConsole = 0) {
    start(TerminalOptions{.columns = 80, .rows = 25, .linuxConsole = linuxConsole, .handleSignals = false});
  }
  void TearDown() override { stop(); }
  void stop() {
    console_.reset();
    for (int* fd : {&keys_[0], &keys_[1], &screen_[0], &screen_[1]}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
  }
  // What the console wrote since the last call, also fed to the emulator.
  std::string output() {
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(screen_[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    emulator_->feed(out);
    return out;
  }
  // Ends a frame the way the editor does, by reading a key; returns the frame's bytes.
  std::string frame() {
    EXPECT_EQ(write(keys_[1], "k", 1), 1);
    EXPECT_EQ(console_->readEvent().character, 'k');
    return output();
  }
  // The editor's next frame: this image, or the cursor moved over the last one.
  void show(const ScreenImage& image) {
    image_ = image;
    console_->showFrame(Frame{image_, cursorColumn_, cursorRow_, kScreenRows});
  }
  void placeCursor(ScreenColumn column, ScreenRow row) {
    cursorColumn_ = column;
    cursorRow_ = row;
    console_->showFrame(Frame{image_, cursorColumn_, cursorRow_, kScreenRows});
  }

  int keys_[2] = {-1, -1};
  int screen_[2] = {-1, -1};
  std::unique_ptr<Emulator> emulator_;
  std::unique_ptr<TerminalConsole> console_;
  ScreenImage image_{};
  ScreenColumn cursorColumn_ = 1;
  ScreenRow cursorRow_ = 1;
};

ScreenImage everyByteInEveryColour() {
  ScreenImage image{};
  for (auto& cell : image) cell.colour = 0x70;
  for (int b = 0; b < 256; ++b) image[80 + b] = ScreenCell{static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(b)};
  return image;
}

TEST_F(TerminalOutput, EveryByteShowsItsGlyphAndEveryColourItsTerminalColour) {
  start80x25();
  console_->begin();
  show(everyByteInEveryColour());
  frame();
  for (int b = 0; b < 256; ++b) {
    const int column = b % 80 + 1;
    const int row = b / 80 + 2;
    const VTermScreenCell cell = emulator_->cell(column, row);
    const char32_t expected = b == 0 ? U' ' : cp866Glyph(static_cast<std::uint8_t>(b));
    EXPECT_EQ(static_cast<char32_t>(cell.chars[0]), expected) << "byte " << b;
    EXPECT_EQ(Emulator::index(cell.fg), kAnsiOfPc[b & 7] + (b & 8)) << "foreground of " << b;
    EXPECT_EQ(Emulator::index(cell.bg), kAnsiOfPc[(b >> 4) & 7] + ((b >> 4) & 8)) << "background of " << b;
  }
  // Black on light grey, the info line's colours.
  EXPECT_EQ(Emulator::index(emulator_->cell(1, 1).fg), 0);
  EXPECT_EQ(Emulator::index(emulator_->cell(1, 1).bg), 7);
}

TEST_F(TerminalOutput, CursorPositionAndShapeOfTheTwoTypingModes) {
  start80x25();
  console_->begin();
  show(everyByteInEveryColour());
  placeCursor(12, 7);
  console_->setCursorShape(6, 7);
  const std::string first = frame();
  EXPECT_EQ(emulator_->cursorColumn(), 12);
  EXPECT_EQ(emulator_->cursorRow(), 7);
  EXPECT_EQ(emulator_->cursorShape, VTERM_PROP_CURSORSHAPE_UNDERLINE);
  EXPECT_FALSE(emulator_->cursorBlinks);
  console_->setCursorShape(0, 7);
  placeCursor(80, 25);
  frame();
  EXPECT_EQ(emulator_->cursorShape, VTERM_PROP_CURSORSHAPE_BLOCK);
  EXPECT_FALSE(emulator_->cursorBlinks);
  EXPECT_EQ(emulator_->cursorColumn(), 80);
  EXPECT_EQ(emulator_->cursorRow(), 25);
  EXPECT_TRUE(emulator_->cursorVisible);
}

// The PC's hidden cursor (bit 5 of the first scan line) hides the terminal's;
// the next shape shows it again, with that shape.
TEST_F(TerminalOutput, AHiddenCursorIsHiddenUntilTheNextShape) {
  for (const int linuxConsole : {0, 1}) {
    TearDown();
    start80x25(linuxConsole);
    console_->begin();
    show(everyByteInEveryColour());
    console_->setCursorShape(6, 7);
    frame();
    console_->setCursorShape(kHiddenCursorLine, 0);
    EXPECT_NE(frame().find("\x1b[?25l"), std::string::npos);
    EXPECT_FALSE(emulator_->cursorVisible);
    console_->setCursorShape(kHiddenCursorLine, 0);
    EXPECT_EQ(frame(), "");
    console_->setCursorShape(6, 7);
    const std::string shown = frame();
    EXPECT_NE(shown.find("\x1b[?25h"), std::string::npos);
    EXPECT_NE(shown.find(linuxConsole ? "\x1b[?2c" : "\x1b[4 q"), std::string::npos);
    EXPECT_TRUE(emulator_->cursorVisible);
    if (!linuxConsole) {
      EXPECT_EQ(emulator_->cursorShape, VTERM_PROP_CURSORSHAPE_UNDERLINE);
    }
    console_->restore();
  }
}

TEST_F(TerminalOutput, OnlyWhatChangedIsSentAndAnIdenticalFrameSendsNothing) {
  start80x25();
  console_->begin();
  output();
  ScreenImage image = everyByteInEveryColour();
  show(image);
  placeCursor(5, 3);
  const std::string full = frame();
  EXPECT_NE(full.find("\x1b[?2026h"), std::string::npos);  // synchronized output
  EXPECT_NE(full.find("\x1b[?2026l"), std::string::npos);

  show(image);
  placeCursor(5, 3);
  EXPECT_EQ(frame(), "");

  // A cursor move sends only the cursor position.
  show(image);
  placeCursor(6, 3);
  EXPECT_EQ(frame(), "\x1b[6G");
  show(image);
  placeCursor(6, 9);
  EXPECT_EQ(frame(), "\x1b[9;6H");
  placeCursor(6, 3);
  frame();
  EXPECT_EQ(emulator_->cursorColumn(), 6);

  // Two changed digits in the info line: the cells themselves and the cursor.
  image[38] = ScreenCell{'4', 0x70};
  image[39] = ScreenCell{'2', 0x70};
  show(image);
  const std::string digits = frame();
  EXPECT_LT(digits.size(), 30u) << ::testing::PrintToString(digits);
  EXPECT_LT(digits.size() * 50, full.size());  // under 2 % of a full repaint
  EXPECT_EQ(emulator_->glyph(39, 1), U'4');
  EXPECT_EQ(emulator_->glyph(40, 1), U'2');
  EXPECT_EQ(emulator_->cursorColumn(), 6);
  EXPECT_EQ(emulator_->cursorRow(), 3);
}

TEST_F(TerminalOutput, EachRunOfChangedCellsStartsWithACursorPosition) {
  start80x25();
  console_->begin();
  ScreenImage image{};
  show(image);
  frame();
  image[80 * 4 + 10] = ScreenCell{0xB3, 0x07};  // │ at column 11, row 5
  image[80 * 4 + 60] = ScreenCell{0xC4, 0x07};  // ─ at column 61, row 5
  show(image);
  const std::string out = frame();
  EXPECT_NE(out.find("\x1b[5;11H"), std::string::npos) << ::testing::PrintToString(out);
  EXPECT_NE(out.find("\x1b[61G"), std::string::npos) << ::testing::PrintToString(out);
  EXPECT_EQ(emulator_->glyph(11, 5), U'│');
  EXPECT_EQ(emulator_->glyph(61, 5), U'─');
}

TEST_F(TerminalOutput, TheBellRingsWithoutTheLinuxConsoleTone) {
  start80x25();
  console_->begin();
  output();
  console_->tone(800, 100);
  const std::string out = output();
  EXPECT_EQ(emulator_->bells, 1);
  EXPECT_EQ(out.find("\x1b[10;"), std::string::npos);
}

TEST_F(TerminalOutput, TheLinuxConsoleGetsItsOwnCursorAndToneSequences) {
  start80x25(1);
  console_->begin();
  output();
  console_->setCursorShape(6, 7);
  std::string out = frame();
  EXPECT_NE(out.find("\x1b[?2c"), std::string::npos);
  EXPECT_EQ(out.find(" q"), std::string::npos);
  console_->setCursorShape(0, 7);
  out = frame();
  EXPECT_NE(out.find("\x1b[?6c"), std::string::npos);
  console_->tone(800, 100);
  EXPECT_EQ(output(), "\x1b[10;800]\x1b[11;100]\a");
  console_->restore();
  out = output();
  EXPECT_NE(out.find("\x1b[?0c"), std::string::npos);
  EXPECT_NE(out.find("\x1b[10]\x1b[11]"), std::string::npos);
}

TEST_F(TerminalOutput, ALargerTerminalShowsTheScreenTopLeftAndTheRestCleared) {
  start(TerminalOptions{.columns = 100, .rows = 30, .linuxConsole = 0, .handleSignals = false}, 30, 100);
  emulator_->feed("\x1b[28;90HJUNK");
  console_->begin();
  show(everyByteInEveryColour());
  frame();
  EXPECT_EQ(emulator_->glyph(1, 2), U' ');
  EXPECT_EQ(emulator_->glyph(2, 2), U'☺');
  EXPECT_EQ(emulator_->glyph(90, 28), 0u);
  EXPECT_EQ(Emulator::index(emulator_->cell(90, 28).bg), -1);  // the terminal's own colours
  EXPECT_EQ(Emulator::index(emulator_->cell(81, 2).bg), -1);
}

// The keys typed meanwhile wait; when the input ends before the terminal is
// large enough, they still come, before the end.
// Narrower than 80 columns or lower than 16 rows: the message, and the keys wait.
TEST_F(TerminalOutput, ASmallerTerminalShowsAMessageAndHoldsTheKeys) {
  struct {
    int columns, rows;
    const char* message;
  } cases[] = {
      {70, 20, "Нужен терминал не меньше 80x16, а этот 70x20; Ctrl+C - выход"},
      {80, 15, "Нужен терминал не меньше 80x16, а этот 80x15; Ctrl+C - выход"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    start(TerminalOptions{.columns = c.columns, .rows = c.rows, .linuxConsole = 0, .handleSignals = false}, c.rows,
          c.columns);
    console_->begin();
    show(everyByteInEveryColour());
    ASSERT_EQ(write(keys_[1], "a\x1b[B", 4), 4);
    close(keys_[1]);
    keys_[1] = -1;
    EXPECT_EQ(console_->readEvent().character, 'a');
    EXPECT_EQ(console_->readEvent().scanCode, 0x50);
    const ConsoleEvent end = console_->readEvent();
    EXPECT_EQ(end.kind, EventKind::hangUp);
    EXPECT_EQ(end.signal, SIGHUP);
    output();
    std::string row;
    for (int column = 1; column <= 60; ++column) appendUtf8(row, emulator_->glyph(column, 1));
    EXPECT_EQ(row, c.message);
    stop();
  }
}

// 80x16 is large enough: the frame, no message.
TEST_F(TerminalOutput, EightyBySixteenShowsTheFrame) {
  start(TerminalOptions{.columns = 80, .rows = 16, .linuxConsole = 0, .handleSignals = false}, 16, 80);
  console_->begin();
  ScreenImage image = everyByteInEveryColour();
  image[15 * 80] = ScreenCell{'z', 0x70};  // the 16th row's first cell
  show(image);
  frame();
  EXPECT_EQ(emulator_->glyph(1, 16), U'z');
  EXPECT_EQ(emulator_->glyph(1, 2), cp866Glyph(0));
  EXPECT_EQ(emulator_->glyph(2, 2), cp866Glyph(1));
}

TEST_F(TerminalOutput, RestoreGivesBackTheUsersScreenAndCursor) {
  start80x25();
  emulator_->feed("user's shell");
  console_->begin();
  console_->setCursorShape(6, 7);
  show(everyByteInEveryColour());
  frame();
  EXPECT_EQ(emulator_->glyph(1, 1), U' ');
  console_->restore();
  const std::string out = output();
  EXPECT_NE(out.find("\x1b[0 q"), std::string::npos);
  EXPECT_EQ(emulator_->glyph(1, 1), U'u');
  EXPECT_EQ(emulator_->glyph(12, 1), U'l');
  EXPECT_TRUE(emulator_->cursorVisible);
  EXPECT_EQ(emulator_->cursorShape, VTERM_PROP_CURSORSHAPE_BLOCK);  // the default again
  console_->restore();  // a second time sends nothing
  EXPECT_EQ(output(), "");
}

}  // namespace
}  // namespace kelmet
