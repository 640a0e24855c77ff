// Loading in shares, one thread each, leaves the store that reading the two files
// one after the other leaves: on random forms cut into shares of a few bytes (so
// that every kind of line end, a CR LF across a share's edge among them, falls
// on an edge somewhere), with attribute files that fit, end early, go on,
// overrun their lines or are garbage; at every allocation that can fail; and
// while the progress is shown, also when Ctrl+C ends the program then.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <sstream>

#include "kelmet/document/editor_state.h"
#include "kelmet/files/form_files.h"
#include "kelmet/files/load_in_shares.h"
#include "kelmet/files/open_form.h"
#include "tests/files/files_fixture.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/invariants.h"
#include "tests/support/scripted_console.h"

namespace kelmet::testing {
namespace {

// Everything loading leaves in the store and the counters: every line's chunks
// with their cells and attributes, the end slot of its last chunk, the line and
// chunk the loader ends on, the last line's head and the spare.
std::string storeOf(const EditorState& state) {
  const DocumentState& document = state.document;
  std::ostringstream out;
  out << "lines " << document.lineCount << " cells " << document.charCount << "\n";
  int line = 0;
  int currentLine = -1;
  int lastLine = -1;
  for (const LineChunk* head = document.firstLineHead; head != nullptr; head = head->nextLine) {
    ++line;
    if (head == document.currentLineHead) currentLine = line;
    if (head == document.lastLineHead) lastLine = line;
    const LineChunk* last = head;
    for (const LineChunk* chunk = head; chunk != nullptr; chunk = chunk->nextChunk) {
      out << "[" << chunk->count << ":";
      for (int i = 0; i < chunk->count; ++i) out << ' ' << int{chunk->chars[i]} << '/' << int{chunk->attrs[i]};
      out << "]";
      last = chunk;
    }
    out << " end " << int{last->attrs[last->count]};
    out << (last == document.currentChunk ? " (current chunk)" : "") << "\n";
  }
  out << "current line " << currentLine << ", last line " << lastLine << ", first is top "
      << (document.firstLineHead == state.view.topLineHead) << "\n";
  const LineChunk* spare = document.spareChunk;
  out << "spare " << (spare != nullptr && spare->count == 0 && spare->nextChunk == nullptr) << "\n";
  return out.str();
}

// One byte of a random text: mostly letters, often the bytes of line ends.
char textByte(std::mt19937& random) {
  static const char kBytes[] = {'\r', '\n', '\r', '\n', 'a', 'b', 'x', 0, '\x1a', '\xff', '\x80'};
  return random() % 3 == 0 ? kBytes[random() % sizeof kBytes] : static_cast<char>('a' + random() % 26);
}

// A line's length: empty, short, around a chunk's 35 cells, or long.
std::size_t lineLength(std::mt19937& random) {
  static const std::size_t kLengths[] = {0, 1, 2, 34, 35, 36, 69, 70, 71, 105};
  return random() % 4 == 0 ? random() % 300 : kLengths[random() % (sizeof kLengths / sizeof kLengths[0])];
}

struct RandomForm {
  std::string text;
  std::optional<std::string> attributes;  // none: no attribute file
  int lines = 0;
};

// A text of random lines joined by CR LF (runs of line-end bytes inside lines
// too), ending with CR LF, a CR or a cell; and an attribute file of runs that
// fit the lines, that end early, go on after the last line, cover too many or too
// few cells of a line, or bytes at random.
RandomForm randomForm(std::mt19937& random) {
  RandomForm form;
  form.lines = 1 + static_cast<int>(random() % 40);
  std::string runs;
  for (int l = 0; l < form.lines; ++l) {
    if (l > 0) form.text += "\r\n";
    const std::size_t length = lineLength(random);
    for (std::size_t i = 0; i < length; ++i) {
      char c = textByte(random);
      // A CR LF inside a line would break it: a line's own bytes never end with CR before the LF.
      if (c == '\n' && !form.text.empty() && form.text.back() == '\r') c = 'n';
      if (c == '\r' && i + 1 == length) c = 'r';
      form.text += c;
    }
    // The lines' runs: random attributes in runs of up to 63 cells, and a few
    // cells more or fewer now and then.
    std::size_t covered = length;
    if (random() % 8 == 0) covered = length + random() % 5;
    if (random() % 8 == 0) covered = covered > 3 ? covered - 3 : 0;
    while (covered > 0) {
      const std::size_t run = std::min<std::size_t>(covered, 1 + random() % 63);
      runs += static_cast<char>(run << 2 | random() % 4);
      covered -= run;
    }
    runs += static_cast<char>(random() % 4);  // the end-of-line byte
  }
  switch (random() % 4) {
    case 0: form.text += "\r\n"; ++form.lines; runs += '\0'; break;
    case 1: form.text += '\r'; break;
    default: break;
  }
  switch (random() % 6) {
    case 0: form.attributes = std::nullopt; break;
    case 1: form.attributes = runs.substr(0, random() % (runs.size() + 1)); break;  // ends early
    case 2: form.attributes = runs + std::string(1 + random() % 50, '\x15'); break;   // goes on
    case 3: {
      std::string garbage(random() % 400, '\0');
      for (char& b : garbage) b = static_cast<char>(random());
      form.attributes = garbage;
      break;
    }
    default: form.attributes = runs; break;
  }
  return form;
}

class LoadInShares : public FilesTest {
 protected:
  void write(const RandomForm& form) {
    writeFile(path("form.txt"), form.text);
    std::remove(path("form.kmt").c_str());
    if (form.attributes) writeFile(path("form.kmt"), *form.attributes);
  }
  // Loads form.txt one file after the other.
  void load(EditorState& state) { ASSERT_TRUE(loadFiles(state, path("form.txt"))); }
  // Loads form.txt in shares of at least shareBytes bytes on up to `threads`
  // threads (never one file after the other: a text too short for two shares
  // is no test).
  void loadShared(EditorState& state, std::int64_t shareBytes, int threads) {
    state.session.testHooks.loadShareBytes = shareBytes;
    state.session.testHooks.loadThreads = threads;
    state.session.textFileName = path("form.txt");
    state.session.attributeFileName = path("form.kmt");
    FormOpening opening = openForm(state.session.textFileName, state.session.attributeFileName);
    ASSERT_TRUE(opening);
    ASSERT_GE(opening.textStat.st_size, 2 * shareBytes);
    createStore(state);
    ASSERT_EQ(loadInShares(state, opening.text, opening.attributes, nullptr, nullptr), SharedLoad::done);
  }
};

TEST_F(LoadInShares, RandomFormsLoadAsReadOneFileAfterTheOther) {
  std::mt19937 random(32);
  for (int round = 0; round < 300; ++round) {
    const RandomForm form = randomForm(random);
    write(form);
    EditorState whole;
    load(whole);
    ASSERT_EQ(whole.document.lineCount, form.lines);
    const std::string expected = storeOf(whole);
    // Shares of one byte and more on 2 to 16 threads: cuts everywhere.
    const std::int64_t shareBytes = 1 + static_cast<std::int64_t>(random() % 8);
    const int threads = 2 + static_cast<int>(random() % 15);
    if (static_cast<std::int64_t>(form.text.size()) < 2 * shareBytes) continue;
    EditorState shared;
    loadShared(shared, shareBytes, threads);
    ASSERT_EQ(storeOf(shared), expected) << "round " << round << ", shares of " << shareBytes << " bytes on "
                                         << threads << " threads, text " << form.text.size() << " bytes";
    ASSERT_TRUE(checkInvariants(shared, false)) << "round " << round;
  }
}

// The edges themselves: a CR LF whose CR ends a share's stretch and whose LF
// begins the next one's, a LF at the first byte of a stretch, a CR LF right
// before a stretch, a CR CR LF across it, a stretch inside one long line (the
// share before reads on to that line's end, the share gets no line), and a text
// that ends with CR LF right at a stretch's start.
TEST_F(LoadInShares, LineEndsAcrossTheSharesEdges) {
  const std::string texts[] = {
      "abcd\r\nefgh",            // two shares: the LF is the second's first byte
      "abc\r\nefghi",            // the CR LF right before the second's stretch
      "abc\r\r\nfghij",          // CR CR LF across the edge
      std::string(40, 'x') + "\r\n" + std::string(40, 'y'),
      "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n",  // ends with CR LF
      "\r\n\r\n\r\n\r\n\r\n\r\n",       // empty lines only
      std::string(300, 'z') + "\r\nq",    // one long line over many stretches
      "ab\rcd\ref\ngh\r",                 // CR and LF apart: one line ending in a CR
      // On two threads: a CR LF across the edge between two read blocks of the
      // second share while it looks for its first line.
      std::string(165534, 'v') + "\r\n" + std::string(34464, 'w'),
  };
  for (const std::string& text : texts) {
    writeFile(path("form.txt"), text);
    std::string runs;
    for (char c : text) runs += c == '\n' ? '\0' : '\x07';
    runs += '\x02';
    writeFile(path("form.kmt"), runs);
    EditorState whole;
    load(whole);
    for (int threads = 2; threads <= 12; ++threads) {
      EditorState shared;
      loadShared(shared, 1, threads);
      ASSERT_EQ(storeOf(shared), storeOf(whole)) << threads << " threads on " << ::testing::PrintToString(text);
    }
  }
}

// Every allocation of a load in shares fails in turn: the load ends as loading
// one file after the other ends at the same allocation (the box, the beep, the
// key, status 3, nothing written), and the first load that gets through is that
// one's store.
TEST_F(LoadInShares, EveryAllocationFailsAsItDoesReadingOneFileAfterTheOther) {
  std::mt19937 random(7);
  ASSERT_EQ(chdir(dir.c_str()), 0);  // where a dump would land
  for (int round = 0; round < 4; ++round) {
    RandomForm form = randomForm(random);
    form.text += "\r\n" + std::string(200, 'w');
    write(form);
    for (std::int64_t allowed = 0;; ++allowed) {
      EditorState whole;
      ScriptedConsole wholeConsole;
      const bool wholeEnded = runsOutOfMemory(whole, wholeConsole, allowed, [] {}, [&] { load(whole); });
      EditorState shared;
      ScriptedConsole sharedConsole;
      const bool sharedEnded =
          runsOutOfMemory(shared, sharedConsole, allowed, [] {}, [&] { loadShared(shared, 2, 6); });
      ASSERT_EQ(sharedEnded, wholeEnded) << "round " << round << ", allocation " << allowed + 1;
      if (wholeEnded) continue;
      EXPECT_EQ(storeOf(shared), storeOf(whole)) << "round " << round;
      break;
    }
  }
}

// Keeps the percentages the load reports, and plays Ctrl+C at the given tick.
class ProgressConsole : public ScriptedConsole {
 public:
  int breakAt = -1;
  int ticks = 0;
  std::vector<int> percentages;
  void showProgress(bool allowBreak) override {
    EXPECT_TRUE(allowBreak);
    if (ticks++ == breakAt) endProgram(128 + 2);
  }
};

// The progress goes up to 100 % while the threads read; Ctrl+C at any tick ends
// the program there, with every thread stopped and its memory given back (the
// sanitizers' run finds a thread or a chunk left behind).
TEST_F(LoadInShares, ProgressAndCtrlCWhileTheThreadsRead) {
  std::string text;
  for (int l = 0; l < 20000; ++l)
    text += std::string(static_cast<std::size_t>(l % 90), static_cast<char>('a' + l % 26)) + "\r\n";
  writeFile(path("form.txt"), text);
  for (const int breakAt : {-1, 0, 1, 3}) {
    EditorState state;
    ProgressConsole console;
    console.breakAt = breakAt;
    state.session.console = &console;
    state.session.progressQuietMilliseconds = 0;
    // As the editor's load progress does: the percentage shown, and a tick
    // of the console, which may end the program, at every report.
    state.session.showProgress = [](void* context, int percent) {
      auto& s = *static_cast<EditorState*>(context);
      auto& watching = *static_cast<ProgressConsole*>(s.session.console);
      if (percent >= 0) watching.percentages.push_back(percent);
      watching.showProgress(true);
    };
    state.session.testHooks.loadShareBytes = 1 << 14;
    state.session.testHooks.loadThreads = 8;
    try {
      ASSERT_TRUE(loadFiles(state, path("form.txt")));
    } catch (const ProgramEnded& ended) {
      EXPECT_EQ(ended.status, 130);
      EXPECT_EQ(console.ticks, breakAt + 1);
      continue;
    }
    EXPECT_EQ(breakAt, -1);
    EXPECT_EQ(state.document.lineCount, 20001);
    ASSERT_FALSE(console.percentages.empty());
    EXPECT_EQ(console.percentages.back(), 100);
    EXPECT_TRUE(std::is_sorted(console.percentages.begin(), console.percentages.end()));
  }
}

}  // namespace
}  // namespace kelmet::testing
