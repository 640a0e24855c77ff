// The screen's height from the terminal, through the terminal backend into the
// in-process terminal emulator: on 16 rows (the smallest), 23 (tmux's 80x24 less
// its status line), 24 and 40 the info line is the first row, the key-hint line
// the last, and the text window every row between; the window's motions, the
// boxes and the mouse follow its height. A resize moves the hint line and lets
// the window follow.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kelmet/document/editor_state.h"
#include "kelmet/platform/cp866.h"
#include "kelmet/platform/terminal_console.h"
#include "tests/platform/vterm_emulator.h"
#include "tests/shell/emulated_console.h"
#include "tests/support/editor_harness.h"

namespace kelmet::testing {
namespace {


// Lines "L1" to "L100", every cell a field cell.
std::vector<FormLine> numberedLines() {
  std::vector<FormLine> lines;
  for (int i = 1; i <= 100; ++i) {
    const std::string text = "L" + std::to_string(i);
    lines.push_back({text, std::string(text.size(), '0'), 0});
  }
  return lines;
}

class WindowHeight : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    rows_ = GetParam();
    emulator_ = std::make_unique<Emulator>(rows_, 80);
    ASSERT_EQ(pipe2(keys_, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(screen_, O_CLOEXEC | O_NONBLOCK), 0);
    console_ = std::make_unique<EmulatedConsole>(
        keys_[0], screen_[1],
        TerminalOptions{.columns = 80, .rows = rows_, .linuxConsole = 0, .handleSignals = false, .escDelay = 25, .mouse = 1});
    h_.writeForm(numberedLines());
    console_->begin();
    h_.state.session.console = console_.get();
    send("");
    ASSERT_FALSE(h_.start());
    show();
  }
  void TearDown() override {
    console_.reset();
    for (int fd : {keys_[0], keys_[1], screen_[0], screen_[1]}) close(fd);
  }
  void show() {
    char buffer[4096];
    for (ssize_t n; (n = read(screen_[0], buffer, sizeof buffer)) > 0;)
      emulator_->feed(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  void send(const std::string& bytes) {
    const std::string all = bytes + kEndOfBatch;
    ASSERT_EQ(write(keys_[1], all.data(), all.size()), static_cast<ssize_t>(all.size()));
  }
  void run(const std::string& bytes) {
    send(bytes);
    ASSERT_FALSE(h_.resume());
    show();
  }
  // The glyphs of a screen row from column `from`, `count` of them.
  std::string rowText(int row, int from = 1, int count = 80) const {
    std::string text;
    for (int column = from; column < from + count; ++column) appendUtf8(text, emulator_->glyph(column, row));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
  }
  int windowRows() const { return rows_ - 2; }

  int rows_ = 0;
  int keys_[2] = {-1, -1};
  int screen_[2] = {-1, -1};
  std::unique_ptr<Emulator> emulator_;
  EditorHarness h_;
  std::unique_ptr<EmulatedConsole> console_;
};

TEST_P(WindowHeight, TheWindowTakesEveryRowBetweenTheInfoAndTheHintLine) {
  EXPECT_EQ(h_.state.view.layout.windowRows(), windowRows());
  EXPECT_NE(rowText(1).find("F1 - помощь"), std::string::npos);
  EXPECT_EQ(rowText(rows_, 2, 9), "Esc-Выход");
  for (int row = 2; row < rows_; ++row) EXPECT_EQ(rowText(row), "L" + std::to_string(row - 1)) << row;
}

TEST_P(WindowHeight, PageAndWindowMotionsGoByTheWindowsHeight) {
  run("\x1b[6~");  // PgDn
  EXPECT_EQ(h_.state.document.cursorLine, 1 + windowRows());
  EXPECT_EQ(h_.state.view.topLine, 1 + windowRows());
  EXPECT_EQ(rowText(2), "L" + std::to_string(1 + windowRows()));
  run("\x1b[6;5~");  // Ctrl+PgDn: the window's bottom line
  EXPECT_EQ(h_.state.document.cursorLine, 2 * windowRows());
  EXPECT_EQ(emulator_->cursorRow(), rows_ - 1);
  run("\x1b[5~");  // PgUp
  EXPECT_EQ(h_.state.view.topLine, 1);
  EXPECT_EQ(rowText(rows_ - 1), "L" + std::to_string(windowRows()));
  run("\x1b[6;5~\x1b[B");  // to the bottom row, then Down past it scrolls by one
  EXPECT_EQ(h_.state.document.cursorLine, windowRows() + 1);
  EXPECT_EQ(h_.state.view.topLine, 2);
  EXPECT_EQ(rowText(rows_ - 1), "L" + std::to_string(windowRows() + 1));
}

TEST_P(WindowHeight, TheExitPromptStandsTwoRowsAboveTheWindowsBottom) {
  // Typed, then Esc alone (the end of the batch comes after the Esc delay, so
  // that the two are not one Alt key): the prompt waits for its key.
  ASSERT_EQ(write(keys_[1], "ab\x1b", 3), 3);
  std::thread later([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(write(keys_[1], kEndOfBatch.data(), kEndOfBatch.size()), static_cast<ssize_t>(kEndOfBatch.size()));
  });
  EXPECT_FALSE(h_.resume());
  later.join();
  show();
  EXPECT_EQ(rowText(rows_ - 3, 2, 12), "F2-С записью");
  EXPECT_EQ(rowText(rows_ - 2, 2, 13), "F9-Без записи");
}

TEST_P(WindowHeight, TheSearchPromptStandsTwoRowsAboveTheWindowsBottom) {
  run("\x1bOR");  // F3; the batch ends inside the prompt
  EXPECT_EQ(rowText(rows_ - 3, 24, 8), "F3-Поиск");
  EXPECT_EQ(rowText(rows_ - 2, 24, 9), "F4-Замена");
}

TEST_P(WindowHeight, AClickOnTheWindowsLastRow) {
  emulator_->mouseMove(1, rows_ - 1);
  emulator_->mouseButton(1, true);
  emulator_->mouseButton(1, false);
  run(emulator_->sent());
  EXPECT_EQ(h_.state.document.cursorLine, windowRows());
}

INSTANTIATE_TEST_SUITE_P(Rows, WindowHeight, ::testing::Values(16, 23, 24, 40),
                         [](const auto& info) { return std::to_string(info.param) + "Rows"; });

}  // namespace
}  // namespace kelmet::testing
