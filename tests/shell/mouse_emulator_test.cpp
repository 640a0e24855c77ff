// The mouse as a terminal emulator (libvterm) reports it: the editor runs on the
// terminal backend over pipes, its output goes into the emulator, and the
// emulator's own mouse functions make the bytes that come back, in the encoding
// the editor asked for.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kelmet/document/editor_state.h"
#include "kelmet/platform/terminal_console.h"
#include "tests/platform/vterm_emulator.h"
#include "tests/shell/emulated_console.h"
#include "tests/support/editor_harness.h"

namespace kelmet::testing {
namespace {


class MouseInEmulator : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe2(keys_, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(screen_, O_CLOEXEC | O_NONBLOCK), 0);
    console_ = std::make_unique<EmulatedConsole>(
        keys_[0], screen_[1], TerminalOptions{.columns = 80, .rows = 25, .linuxConsole = 0, .handleSignals = false, .escDelay = 25, .mouse = 1});
  }
  void TearDown() override {
    console_.reset();
    for (int fd : {keys_[0], keys_[1], screen_[0], screen_[1]}) close(fd);
  }
  void start(const std::vector<FormLine>& form, bool layout) {
    h_.writeForm(form);
    console_->begin();
    h_.state.session.console = console_.get();
    send(layout ? "\x1b[17~" : "");  // F6
    ASSERT_FALSE(h_.start());
    show();
  }
  // The editor's output so far into the emulator.
  void show() {
    char buffer[4096];
    for (ssize_t n; (n = read(screen_[0], buffer, sizeof buffer)) > 0;) emulator_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  void send(const std::string& bytes) {
    const std::string all = bytes + kEndOfBatch;
    ASSERT_EQ(write(keys_[1], all.data(), all.size()), static_cast<ssize_t>(all.size()));
  }
  // What the emulator sent for the mouse actions since, then the editor runs on it.
  void deliver(const std::string& moreKeys = "") {
    send(emulator_.sent() + moreKeys);
    ASSERT_FALSE(h_.resume());
    show();
  }
  void click(int column, int row) {
    emulator_.mouseMove(column, row);
    emulator_.mouseButton(1, true);
    emulator_.mouseButton(1, false);
  }

  int keys_[2] = {-1, -1};
  int screen_[2] = {-1, -1};
  Emulator emulator_;
  EditorHarness h_;
  std::unique_ptr<EmulatedConsole> console_;
};

const std::vector<FormLine> kForm = {{"Name:_____", "3333300000", 0}, {"Tel:__ Age:__", "3333002222200", 0}};

TEST_F(MouseInEmulator, ClickOnALabelInFillModeGoesToTheField) {
  start(kForm, false);
  click(3, 3);  // on "Tel:"
  deliver();
  EXPECT_EQ(h_.state.document.cursorLine, 2);
  EXPECT_EQ(h_.state.document.cursorColumn, 4);
  EXPECT_EQ(emulator_.cursorColumn(), 5);
  EXPECT_EQ(emulator_.cursorRow(), 3);
}

TEST_F(MouseInEmulator, ClickPastALinesEndInLayoutMode) {
  start(kForm, true);
  click(40, 2);
  deliver();
  EXPECT_EQ(h_.state.document.cursorLine, 1);
  EXPECT_EQ(h_.state.document.cursorColumn, 39);
}

TEST_F(MouseInEmulator, DragAcrossLinesThenShiftDelCuts) {
  start(kForm, true);
  emulator_.mouseMove(3, 2);
  emulator_.mouseButton(1, true);
  emulator_.mouseMove(6, 2);
  emulator_.mouseMove(4, 3);
  emulator_.mouseButton(1, false);
  deliver("\x1b[3;2~");  // Shift+Del
  EXPECT_EQ(readForm(h_.state)[0].text, "Na:__ Age:__");
  EXPECT_EQ(h_.state.document.lineCount, 1);
}

TEST_F(MouseInEmulator, TheWheelAtTheTopAndTheBottomOfTheForm) {
  start(std::vector<FormLine>(30, FormLine{"x", "0", 0}), false);
  emulator_.mouseMove(10, 10);
  emulator_.mouseButton(4, true);  // up, at the top: nothing
  deliver();
  EXPECT_EQ(h_.state.view.topLine, 1);
  for (int i = 0; i < 4; ++i) emulator_.mouseButton(5, true);
  deliver();
  EXPECT_EQ(h_.state.view.topLine, 8);  // line 30 in the bottom row, no further
  EXPECT_EQ(h_.state.document.cursorLine, 8);
  EXPECT_EQ(emulator_.glyph(1, 24), U'x');
}

}  // namespace
}  // namespace kelmet::testing
