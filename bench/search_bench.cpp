// Speed of search and replace-all on large forms, through the search prompt as
// the user drives it (keys typed into the prompt, then F3 or F4).
//
// 1. A form of about 100 MB (lines of 100 bytes with CR LF) whose search text
//    occurs only in its last line: one F3 from the top. Run twice: with plain
//    filler, and with filler made of near-misses of the search text, so that
//    every few cells a partial match restarts. Goal: under 0.5 s.
// 2. Replace-all of an occurrence on every line, on forms of N and 2N lines.
//    Goal: linear, the 2N run at most 2.5 times the N run.
//
// Usage: search_bench [megabytes]   (default 100)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "bench/bench_console.h"
#include "bench/bench_forms.h"
#include "kelmet/commands/search.h"
#include "kelmet/document/editor_state.h"
#include "kelmet/platform/console.h"
#include "kelmet/io/key_code.h"

namespace {

using namespace kelmet;

// Builds `lines` lines of 98 cells in a fresh state (see bench_forms.h): a
// 10-cell header label, then column cells; text(i, line) writes line i's characters.
template <typename Text>
void buildForm(EditorState& state, long lines, Text text) {
  bench::BenchLine line{{}, std::string(10, '3') + std::string(88, '0'), 0};
  bench::buildBenchForm(state, lines, [&](long i) -> const bench::BenchLine& {
    text(i, line.text);
    return line;
  });
}

// Fills `line` with a 10-character label and `filler` repeated to 98 characters,
// with `insert` placed at column `at` when given.
void makeLine(std::string& line, long i, const char* filler, const char* insert, std::size_t at) {
  char label[16];
  std::snprintf(label, sizeof label, "L%08ld:", i % 100000000);
  line.assign(label, 10);
  while (line.size() < 98) line += filler;
  line.resize(98);
  if (insert != nullptr) std::memcpy(&line[at], insert, std::strlen(insert));
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// F3 with the search text typed into the (empty) search field.
double timeSearch(long lines, const char* filler) {
  auto state = std::make_unique<EditorState>();
  bench::QueueConsole console("search_bench");
  state->session.console = &console;
  buildForm(*state, lines, [&](long i, std::string& line) {
    makeLine(line, i, filler, i == lines - 1 ? "NEEDLE42" : nullptr, 60);
  });
  console.type("NEEDLE42");
  console.key(keys::kF3);
  const auto start = std::chrono::steady_clock::now();
  searchCommand(*state);
  const double t = seconds(std::chrono::steady_clock::now() - start);
  if (state->document.cursorLine.value() != lines || state->document.cursorColumn != 60 || console.tones != 0) {
    std::fprintf(stderr, "search_bench: search ended at %d:%d\n", state->document.cursorLine.value(),
                 state->document.cursorColumn.value());
    std::exit(1);
  }
  return t;
}

// F4 replacing "XYZ" (one on every line) with "ABCD"; returns the time of the run.
double timeReplace(long lines) {
  auto state = std::make_unique<EditorState>();
  bench::QueueConsole console("search_bench");
  state->session.console = &console;
  buildForm(*state, lines, [&](long i, std::string& line) { makeLine(line, i, "abcdefgh ", "XYZ", 40); });
  const std::int32_t chars = state->document.charCount;
  console.key(keys::kDown);
  console.type("ABCD");
  console.key(keys::kUp);
  console.type("XYZ");
  console.key(keys::kF4);
  const auto start = std::chrono::steady_clock::now();
  searchCommand(*state);
  const double t = seconds(std::chrono::steady_clock::now() - start);
  if (state->document.charCount != chars + lines || state->document.cursorLine.value() != lines || console.tones != 1) {
    std::fprintf(stderr, "search_bench: replace-all did not replace every line\n");
    std::exit(1);
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const long megabytes = argc > 1 ? std::atol(argv[1]) : 100;
  const long lines = megabytes * 10000;  // 100 bytes a line
  std::printf("form: %ld lines of 100 bytes (%ld MB)\n", lines, megabytes);

  const double plain = timeSearch(lines, "abcdefgh N ");
  std::printf("search, text in the last line only, plain filler:      %.3f s  (goal < 0.5 s) %s\n", plain,
              plain < 0.5 ? "ok" : "SLOW");
  const double misses = timeSearch(lines, "NEEDLE4");
  std::printf("search, text in the last line only, near-miss filler:  %.3f s  (goal < 0.5 s) %s\n", misses,
              misses < 0.5 ? "ok" : "SLOW");

  const double half = timeReplace(lines / 2);
  const double full = timeReplace(lines);
  std::printf("replace-all, %ld occurrences: %.3f s; %ld occurrences: %.3f s; ratio %.2f  (goal <= 2.5) %s\n",
              lines / 2, half, lines, full, full / half, full / half <= 2.5 ? "ok" : "NOT LINEAR");
  return 0;
}
