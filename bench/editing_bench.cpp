// Time per key of the editing and motion keys on two large forms: a form of a
// million short lines and a form whose first line holds a million cells. Each key
// goes through the key map (dispatchKey) and the drawing half of the main loop
// (drawFrame), on a console that keeps the screen in memory.
//
// Usage: editing_bench [lines [cells]]   (defaults 1000000 1000000)
// Prints one line per measurement: the key, the form, keys timed, mean and worst
// microseconds per key, and the goal that applies.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_forms.h"
#include "kelmet/document/cursor.h"
#include "kelmet/document/editor_state.h"
#include "kelmet/document/line_chunk.h"
#include "kelmet/platform/console.h"
#include "kelmet/shell/editor.h"
#include "kelmet/io/key_code.h"
#include "kelmet/shell/key_map.h"

namespace {

using namespace kelmet;
using bench::BenchLine;
using bench::buildBenchForm;

// The screen in memory; the bench never reads keys.
class BenchConsole : public Console {
 public:
  std::vector<ScreenCell> display = std::vector<ScreenCell>(kScreenColumns * kScreenRows);
  int tones = 0;
  // Takes the rows the editor composed anew, as a screen that keeps the rest would.
  void showFrame(const Frame& frame) override {
    const std::size_t cells = static_cast<std::size_t>(frame.rowsRedrawn) * kScreenColumns;
    std::copy(frame.image.begin(), frame.image.begin() + static_cast<std::ptrdiff_t>(cells), display.begin());
  }
  void setCursorShape(int, int) override {}
  ConsoleEvent readEvent() override {
    std::fprintf(stderr, "editing_bench: the editor asked for a key\n");
    std::exit(2);
  }
  void tone(int, int) override { ++tones; }
  void writeError(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), stderr); }
  [[noreturn]] void endProgram(int status) override {
    std::fprintf(stderr, "editing_bench: the editor ended with status %d\n", status);
    std::exit(2);
  }
};

// Moves the cursor to (line, column) with the line in the window's middle, and
// draws once, as the main loop would before the next key.
void putCursor(EditorState& state, std::int32_t line, std::int32_t column) {
  state.document.cursorLine = line;
  state.document.cursorColumn = column;
  state.document.currentLineHead = lineHeadAt(state.document, line);
  state.view.topLine = line + 100;  // out of the window: followCursorVertically re-centres
  followCursorVertically(state, true);
  state.view.leftColumn = column > 79 ? column - 40 : 0;
  drawFrame(state);
}

void press(EditorState& state, KeyCode key) {
  state.session.lastChar = static_cast<std::uint8_t>(key < 0x200 ? key & 0xFF : 0);
  dispatchKey(state, key);
  drawFrame(state);
}

// Times `count` presses of key; before runs untimed before each press.
void measure(EditorState& state, const char* name, const char* form, int count, KeyCode key,
             const char* goal, const std::function<void()>& before = {}) {
  double total = 0;
  double worst = 0;
  for (int i = 0; i < count; ++i) {
    if (before) before();
    const auto start = std::chrono::steady_clock::now();
    press(state, key);
    const auto end = std::chrono::steady_clock::now();
    const double us = std::chrono::duration<double, std::micro>(end - start).count();
    total += us;
    worst = std::max(worst, us);
  }
  std::printf("%-34s %-22s %5d keys  mean %9.1f us  worst %9.1f us  goal %s\n", name, form, count,
              total / count, worst, goal);
}

const BenchLine kShortLine{"Name:____Tel:____", "33333111133330000", 0};

}  // namespace

int main(int argc, char** argv) {
  const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
  const long cells = argc > 2 ? std::atol(argv[2]) : 1000000;
  char linesForm[64];
  char cellsForm[64];
  std::snprintf(linesForm, sizeof linesForm, "%ld lines", lines);
  std::snprintf(cellsForm, sizeof cellsForm, "line of %ld cells", cells);
  const std::int32_t middle = static_cast<std::int32_t>(lines / 2);

  {
    // A million short lines: label, bounded field, label, open field.
    BenchConsole console;
    EditorState state;
    state.session.console = &console;
    buildBenchForm(state, lines, [](long) -> const BenchLine& { return kShortLine; });
    drawFrame(state);

    putCursor(state, middle, 13);
    measure(state, "type (insert, open field)", linesForm, 2000, 'x', "< 1 ms");
    putCursor(state, middle + 5, 5);
    measure(state, "type (insert, bounded field)", linesForm, 2000, 'y', "< 1 ms",
            [&] { state.document.cursorColumn = 5; });
    putCursor(state, middle + 10, 5);
    measure(state, "Del (bounded field)", linesForm, 2000, keys::kDel, "< 1 ms");
    putCursor(state, middle + 15, 13);
    measure(state, "Del (open field)", linesForm, 2000, keys::kDel, "< 1 ms",
            [&] { if (state.document.cursorColumn > 17) state.document.cursorColumn = 13; });
    putCursor(state, middle - 4000, 6);
    measure(state, "Down", linesForm, 3000, keys::kDown, "< 1 ms");
    measure(state, "Up", linesForm, 3000, keys::kUp, "< 1 ms");
    measure(state, "Tab", linesForm, 3000, keys::kTab, "< 1 ms");
    measure(state, "Enter (fill mode)", linesForm, 3000, keys::kEnter, "< 1 ms");
    state.document.layoutMode = true;
    putCursor(state, middle + 20, 9);
    measure(state, "Enter (layout mode, split)", linesForm, 2000, keys::kEnter, "< 1 ms");
    putCursor(state, middle + 30, 3);
    measure(state, "Ctrl-Y (layout mode)", linesForm, 2000, keys::kCtrlY, "< 1 ms");
    state.document.layoutMode = false;
    {
      // Reference: the bare walk along every nextLine link that Ctrl-End makes.
      const auto start = std::chrono::steady_clock::now();
      long count = 0;
      for (LineChunk* head = state.document.firstLineHead; head != nullptr; head = head->nextLine) ++count;
      const auto end = std::chrono::steady_clock::now();
      std::printf("%-34s %-22s %ld lines: %9.1f us\n", "(bare walk of the line links)", linesForm, count,
                  std::chrono::duration<double, std::micro>(end - start).count());
    }
    measure(state, "Ctrl-End (from line 1)", linesForm, 20, keys::kCtrlEnd, "< 50 ms (linear)",
            [&] { putCursor(state, 1, 6); });
    measure(state, "Ctrl-Home (from the last line)", linesForm, 20, keys::kCtrlHome, "< 1 ms",
            [&] { putCursor(state, state.document.lineCount, 6); });
  }

  {
    // One line of a million cells: a label, then a field open to the line's end;
    // and, for the field-bounded edits, a second such line whose field is closed by
    // a label at its end, so that every edit in it walks the whole field.
    BenchConsole console;
    EditorState state;
    state.session.console = &console;
    BenchLine open{"Name:" + std::string(cells, 'x'), "33333" + std::string(cells, '0'), 0};
    BenchLine bounded{"Name:" + std::string(cells, 'x') + "!", "33333" + std::string(cells, '1') + "2", 2};
    BenchLine shortLine{"Tel:____", "33330000", 0};
    buildBenchForm(state, 3, [&](long n) -> const BenchLine& { return n == 0 ? open : n == 1 ? shortLine : bounded; });
    drawFrame(state);
    const std::int32_t far = static_cast<std::int32_t>(cells / 2);

    putCursor(state, 1, far);
    measure(state, "type (insert, open field)", cellsForm, 2000, 'x', "< 1 ms");
    putCursor(state, 1, far);
    measure(state, "Del (open field)", cellsForm, 2000, keys::kDel, "< 1 ms");
    putCursor(state, 1, far);
    measure(state, "Right", cellsForm, 2000, keys::kRight, "< 1 ms");
    measure(state, "Down (onto a short line)", cellsForm, 20, keys::kDown, "< 1 ms",
            [&] { putCursor(state, 1, far); });
    measure(state, "Up (back onto the long line)", cellsForm, 20, keys::kUp, "< 50 ms (linear)",
            [&] { putCursor(state, 2, far); });
    measure(state, "Ctrl-End (nearest on the long line)", cellsForm, 20, keys::kCtrlEnd, "< 50 ms (linear)",
            [&] { putCursor(state, 1, far); });
    putCursor(state, 3, 5);
    measure(state, "type (bounded million-cell field)", cellsForm, 50, 'z', "< 50 ms (linear)",
            [&] { state.document.cursorColumn = 5; });
    putCursor(state, 3, 5);
    measure(state, "Del (bounded million-cell field)", cellsForm, 50, keys::kDel, "< 50 ms (linear)");
    state.document.layoutMode = true;
    putCursor(state, 1, far);
    measure(state, "Enter (layout mode, split)", cellsForm, 200, keys::kEnter, "< 1 ms",
            [&] { putCursor(state, 1, far - 1000); });
  }
  return 0;
}
