// Cost of the edit history on a form of about 100 MB (lines of 100 bytes),
// driven through the key map as the user drives it.
//
// 1. History bytes per typed character: words of 8 characters typed into the
//    form's fields, a motion after each (a step per word), in an open field and
//    in a bounded one; and single characters with a motion after each (a step
//    per character). Goal: at most 32 bytes per typed character.
// 2. Undo (and redo) of a replace-all of one occurrence on every line (1 M
//    occurrences at 100 MB) against the replace-all itself. Goal: at most 1.5.
// 3. Undo (and redo) of a cut of a 50 MB selection (layout mode) against the cut.
//    Goal: at most 1.5.
//
// Usage: undo_bench [megabytes]   (default 100)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>

#include "bench/bench_console.h"
#include "bench/bench_forms.h"
#include "kelmet/document/editor_state.h"
#include "kelmet/document/history.h"
#include "kelmet/io/key_code.h"
#include "kelmet/platform/console.h"
#include "kelmet/shell/key_map.h"

namespace {

using namespace kelmet;

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

template <typename F>
double timed(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return seconds(std::chrono::steady_clock::now() - start);
}

// Lines of 98 cells: a 10-cell label, a bounded field of 30 cells, a 6-cell
// label and an open field to the line's end; `text` fills the characters.
struct Form {
  std::unique_ptr<EditorState> state = std::make_unique<EditorState>();
  bench::QueueConsole console{"undo_bench"};
};

template <typename Text>
std::unique_ptr<Form> buildForm(long lines, Text text) {
  auto form = std::make_unique<Form>();
  form->state->session.console = &form->console;
  bench::BenchLine line{{}, std::string(10, '3') + std::string(30, '1') + std::string(6, '3') + std::string(52, '0'), 0};
  bench::buildBenchForm(*form->state, lines, [&](long i) -> const bench::BenchLine& {
    text(i, line.text);
    return line;
  });
  return form;
}

void plainText(long i, std::string& line) {
  char label[16];
  std::snprintf(label, sizeof label, "L%08ld:", i % 100000000);
  line.assign(label, 10);
  while (line.size() < 98) line += "abcdefgh ";
  line.resize(98);
}

void press(EditorState& state, KeyCode key) {
  state.session.lastChar = key < 0x100 ? static_cast<std::uint8_t>(key) : 0;
  dispatchKey(state, key);
}

// Types `words` words of `length` characters at `column` of successive lines,
// a Down after each; history bytes per typed character.
double bytesPerCharacter(long lines, std::int32_t column, int words, int length) {
  auto form = buildForm(lines, plainText);
  EditorState& state = *form->state;
  state.document.cursorColumn = column;
  const std::size_t before = historyBytes(state);
  for (int w = 0; w < words; ++w) {
    for (int c = 0; c < length; ++c) press(state, static_cast<KeyCode>('a' + (w + c) % 26));
    press(state, keys::kDown);
    state.document.cursorColumn = column;  // the next word goes at the same column
  }
  return static_cast<double>(historyBytes(state) - before) / (static_cast<double>(words) * length);
}

}  // namespace

int main(int argc, char** argv) {
  const long megabytes = argc > 1 ? std::atol(argv[1]) : 100;
  const long lines = megabytes * 10000;  // 100 bytes a line with CR LF
  std::printf("form: %ld lines of 100 bytes (%ld MB)\n", lines, megabytes);

  const double open = bytesPerCharacter(lines, 60, 10000, 8);
  const double bounded = bytesPerCharacter(lines, 15, 10000, 8);
  const double single = bytesPerCharacter(lines, 60, 20000, 1);
  const double singleBounded = bytesPerCharacter(lines, 15, 20000, 1);
  auto verdict = [](double v, double goal) { return v <= goal ? "ok" : "OVER"; };
  std::printf("history per typed character, words in an open field:      %5.1f bytes (goal <= 32) %s\n", open,
              verdict(open, 32));
  std::printf("history per typed character, words in a bounded field:    %5.1f bytes (goal <= 32) %s\n", bounded,
              verdict(bounded, 32));
  std::printf("history per typed character, one per step, open field:    %5.1f bytes (goal <= 32) %s\n", single,
              verdict(single, 32));
  std::printf("history per typed character, one per step, bounded field: %5.1f bytes (goal <= 32) %s\n",
              singleBounded, verdict(singleBounded, 32));

  {
    // One "XYZ" on every line, replaced by "ABCD" from the top.
    auto form = buildForm(lines, [](long i, std::string& line) {
      plainText(i, line);
      line.replace(70, 3, "XYZ");
    });
    EditorState& state = *form->state;
    form->console.key(keys::kDown);
    form->console.type("ABCD");
    form->console.key(keys::kUp);
    form->console.type("XYZ");
    form->console.key(keys::kF4);
    const std::int32_t chars = state.document.charCount;
    const double step = timed([&] { press(state, keys::kF3); });
    if (state.document.charCount != chars + lines) {
      std::fprintf(stderr, "undo_bench: replace-all did not replace every line\n");
      return 1;
    }
    const std::size_t bytes = historyBytes(state);
    const double undo = timed([&] { undoStep(state); });
    const bool back = state.document.charCount == chars;
    const double redo = timed([&] { redoStep(state); });
    if (!back || state.document.charCount != chars + lines) {
      std::fprintf(stderr, "undo_bench: undo or redo of the replace-all went wrong\n");
      return 1;
    }
    std::printf("replace-all of %ld occurrences: %.3f s, history %.1f MB; undo %.3f s (ratio %.2f, goal <= 1.5) %s; "
                "redo %.3f s (ratio %.2f)\n",
                lines, step, static_cast<double>(bytes) / 1e6, undo, undo / step, verdict(undo / step, 1.5), redo, redo / step);
  }

  {
    // Layout mode, a selection of the first half of the form's lines (50 MB).
    auto form = buildForm(lines, plainText);
    EditorState& state = *form->state;
    state.document.layoutMode = true;
    const std::int32_t chars = state.document.charCount;
    const std::int32_t lineCount = state.document.lineCount;
    state.document.selStart = FormPosition{1, 0};
    state.document.selEnd = FormPosition{static_cast<std::int32_t>(lines / 2 + 1), 0};
    const double step = timed([&] { press(state, keys::kShiftDel); });
    const double cutMegabytes = (chars - state.document.charCount) / 1e6;
    const std::size_t bytes = historyBytes(state);
    const double undo = timed([&] { undoStep(state); });
    const bool back = state.document.charCount == chars && state.document.lineCount == lineCount;
    const double redo = timed([&] { redoStep(state); });
    if (!back || !canUndo(state)) {
      std::fprintf(stderr, "undo_bench: undo of the cut went wrong\n");
      return 1;
    }
    std::printf("cut of %.1f MB: %.3f s, history %.1f MB; undo %.3f s (ratio %.2f, goal <= 1.5) %s; "
                "redo %.3f s (ratio %.2f)\n",
                cutMegabytes, step, static_cast<double>(bytes) / 1e6, undo, undo / step, verdict(undo / step, 1.5), redo, redo / step);
  }
  return 0;
}
