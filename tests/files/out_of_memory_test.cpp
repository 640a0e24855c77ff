// The out-of-memory path: every allocation of loading a form and editing it made
// to fail in turn, and once for real in a child with a limited address space;
// each time the box, the beep, the key wait, the dump that reloads as the form in
// memory, the message on the error stream and status 3. Also the hang-up dump and
// a link planted under a dump name.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>

#include "kelmet/commands/selection.h"
#include "kelmet/document/insertion.h"
#include "kelmet/document/deletion.h"
#include "kelmet/document/line_break.h"
#include "kelmet/files/emergency.h"
#include "kelmet/files/form_files.h"
#include "kelmet/platform/console.h"
#include "kelmet/io/keyboard.h"
#include "kelmet/io/screen.h"
#include "kelmet/io/texts.h"
#include "tests/files/files_fixture.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/invariants.h"
#include "tests/support/scripted_console.h"

namespace kelmet::testing {
namespace {

const std::vector<FormLine> kForm = {
    {"Name:" + std::string(70, '_'), "33333" + std::string(70, '0'), 0},
    {"Total", "22222", 2},
    {std::string(40, 'x'), std::string(40, '0'), 0},
    {"Name:____ Date:__", "33333111133333000", 0},
    {"012345678901234567890123456789012", std::string(33, '2'), 2},
    {"", "", 0},
    {"012345678901234567890123456789012345", std::string(36, '0'), 0},
};

std::string here() { return std::filesystem::current_path().string(); }

// Runs the call; the status the program ended with, nothing when it did not end.
template <typename Call>
std::optional<int> endStatus(Call&& call) {
  try {
    call();
  } catch (const ProgramEnded& ended) {
    return ended.status;
  }
  return std::nullopt;
}

// The tests run in their folder, where the dump lands.
class OutOfMemory : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    previous_ = here;
    ASSERT_EQ(chdir(dir.c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(previous_.c_str()), 0);
    FilesTest::TearDown();
  }
  void prepare(EditorState& state, ScriptedConsole& console) {
    state.session.console = &console;
    installEmergencyExits(state);
    state.session.memoryReserve.reset(new char[kMemoryReserveBytes]);
    console.press('x');  // the key that dismisses the box
  }
  // No dump from an earlier round.
  static void removeDump() {
    std::error_code ignored;
    std::filesystem::remove(kDumpTextName, ignored);
    std::filesystem::remove(kDumpAttributeName, ignored);
  }
  // The dump's form, loaded as the editor would load KMT1.ABR with KMT2.ABR.
  std::vector<FormLine> reloadDump(EditorState& reloaded) {
    EXPECT_TRUE(loadFiles(reloaded, kDumpTextName, std::string(kDumpAttributeName)));
    return readForm(reloaded);
  }

 private:
  std::string previous_;
};

void load(EditorState& state) { ASSERT_TRUE(loadFiles(state, "form.txt")); }

// Edits that each need new chunks or cut buffer blocks: typing that spills
// across chunks and past a line's end, in fill mode and in layout mode, splits,
// a join past a line's end, and a cut across lines.
void edit(EditorState& state) {
  auto typeAt = [&](std::int32_t line, std::int32_t column, const std::string& text) {
    for (char c : text) {
      placeCursorAt(state, line, column++);
      insertCell(state, Insertion::typed, static_cast<std::uint8_t>(c));
    }
  };
  std::string alphabet;
  for (int i = 0; i < 40; ++i) alphabet.push_back(static_cast<char>('a' + i % 26));
  typeAt(1, 10, alphabet);
  placeCursorAt(state, 2, 2);
  splitLine(state);
  typeAt(4, 90, "z");
  placeCursorAt(state, 1, 30);
  splitLine(state);

  state.document.layoutMode = true;
  typeAt(7, 30, "abcdefghij");
  typeAt(8, 3, "xyz");
  typeAt(9, 0, "0123456789012345678901234567890123456789");
  placeCursorAt(state, 7, 20);
  splitLine(state);
  placeCursorAt(state, 9, 50);
  splitLine(state);
  placeCursorAt(state, 6, 40);
  deleteOrJoin(state, true);
  state.document.selStart = {6, 2};
  state.document.selEnd = {8, 5};
  placeCursorAt(state, 6, 2);
  cutSelection(state, true);
}

// Every allocation of loading and editing fails in turn: each time the editor
// ends as it does on running out of memory, with a dump of a modified form that
// reloads as the form in memory. Once more on the form stored in chunks of four
// cells, so that the edits meet many chunk ends.
TEST_F(OutOfMemory, EveryAllocationOfLoadingAndEditing) {
  writeFile(path("form.txt"), formText(kForm));
  writeFile(path("form.kmt"), formAttributes(kForm));
  EXPECT_GT(failEveryAllocation(load, edit), 10) << "the run needs fewer allocations than expected";
  const auto buildInSmallChunks = [](EditorState& state) { buildForm(state, kForm, 4); };
  EXPECT_GT(failEveryAllocation(buildInSmallChunks, edit), 10) << "the run needs fewer allocations than expected";
}

// An existing pair (here two links planted under the dump's names) is never
// written through nor replaced: it moves to the first free numbered names.
TEST_F(OutOfMemory, DumpMovesALinkPlantedUnderItsNameAsideAndLeavesTheTarget) {
  writeFile(path("victim"), "precious");
  ASSERT_EQ(symlink("victim", kDumpTextName), 0);
  ASSERT_EQ(symlink("nowhere", kDumpAttributeName), 0);
  EditorState state;
  ScriptedConsole console;
  prepare(state, console);
  buildForm(state, kForm);
  state.document.modified = true;
  const std::optional<int> status = endStatus([&] { outOfMemory(state); });
  EXPECT_EQ(status, 3);
  EXPECT_EQ(readFile(path("victim")), "precious");
  EXPECT_FALSE(std::filesystem::is_symlink(kDumpTextName));
  EXPECT_FALSE(std::filesystem::is_symlink(kDumpAttributeName));
  EXPECT_EQ(std::filesystem::read_symlink(path("KMT1-1.ABR")), "victim");
  EXPECT_EQ(std::filesystem::read_symlink(path("KMT2-1.ABR")), "nowhere");
  EXPECT_EQ(listing(), (std::vector<std::string>{"KMT1-1.ABR", "KMT1.ABR", "KMT2-1.ABR", "KMT2.ABR", "victim"}));
  EditorState reloaded;
  EXPECT_EQ(reloadDump(reloaded), kForm);
}

TEST_F(OutOfMemory, HangUpDumpsAModifiedFormOnly) {
  for (const bool modified : {false, true}) {
    removeDump();
    EditorState state;
    ScriptedConsole console;
    state.session.console = &console;
    installEmergencyExits(state);
    buildForm(state, kForm);
    state.document.modified = modified;
    console.hangup(SIGHUP);
    const std::optional<int> status = endStatus([&] { readKey(state); });
    EXPECT_EQ(status, 128 + SIGHUP);
    EXPECT_EQ(console.errors, modified ? dumpMessage(here()) : "");
    EXPECT_EQ(console.tones, 0);
    EXPECT_EQ(std::filesystem::exists(kDumpTextName), modified);
    if (modified) {
      EditorState reloaded;
      EXPECT_EQ(reloadDump(reloaded), kForm);
    }
  }
}

TEST_F(OutOfMemory, HangUpDuringTheKeyWaitStillEndsWithTheDumpAndStatus3) {
  EditorState state;
  ScriptedConsole console;
  state.session.console = &console;
  installEmergencyExits(state);
  state.session.memoryReserve.reset(new char[kMemoryReserveBytes]);
  buildForm(state, kForm);
  state.document.modified = true;
  console.hangup(SIGTERM);
  const std::optional<int> status = endStatus([&] { outOfMemory(state); });
  EXPECT_EQ(status, 3);
  EXPECT_EQ(console.errors, dumpMessage(here()) + texts::kAbnormalEnd);
  EditorState reloaded;
  EXPECT_EQ(reloadDump(reloaded), kForm);
}

// --- For real: a child whose address space runs out. ---
#ifndef KELMET_SANITIZED

// What the child's console saw, sent to the parent in one write.
struct Report {
  int tones = 0;
  int keysRead = 0;
  char box[12] = {};
  std::int32_t lineCount = 0;
  std::int32_t charCount = 0;
  int status = -1;
};

// A console that allocates nothing: the box goes into the report, the error text
// to the real standard error stream, and the end is a real _exit.
class ChildConsole : public Console {
 public:
  ChildConsole(int reportFd, const EditorState& state) : reportFd_(reportFd), state_(state) {}
  // The cells of screen row 14 from column 31, where the box stands.
  void showFrame(const Frame& frame) override {
    for (int i = 0; i < 12; ++i) report_.box[i] = static_cast<char>(frame.image[13 * kScreenColumns + 30 + i].character);
  }
  void setCursorShape(int, int) override {}
  ConsoleEvent readEvent() override {
    ++report_.keysRead;
    return characterEvent('x');
  }
  void tone(int, int) override { ++report_.tones; }
  void writeError(std::string_view text) override { (void)!::write(2, text.data(), text.size()); }
  [[noreturn]] void endProgram(int status) override {
    report_.status = status;
    report_.lineCount = state_.document.lineCount;
    report_.charCount = state_.document.charCount;
    (void)!::write(reportFd_, &report_, sizeof report_);
    _exit(status);
  }

 private:
  int reportFd_;
  const EditorState& state_;
  Report report_;
};

// Line i of the form the child grows until memory runs out.
FormLine grownLine(std::int32_t i) {
  std::string text = "L" + std::to_string(i);
  text.resize(90, 'a');
  return {text, "33333" + std::string(85, '0'), 0};
}

// Appends a line at the form's end with the store's primitives, keeping the end
// slot valid after every cell, as the editor's own edits do.
void appendLine(EditorState& state, const FormLine& line) {
  startNextLine(state);
  for (std::size_t k = 0; k < line.text.size(); ++k) {
    ++state.document.charCount;
    const CellAttribute attribute{static_cast<std::uint8_t>(line.attrs[k] - '0')};
    appendCell(state, static_cast<std::uint8_t>(line.text[k]), attribute);
    endSlot(state.document.currentChunk) = line.endOfLine;
  }
}

std::size_t addressSpaceInUse() {
  unsigned long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

TEST_F(OutOfMemory, ForRealInAChildWithALimitedAddressSpace) {
  int report[2];
  int errors[2];
  ASSERT_EQ(pipe(report), 0);
  ASSERT_EQ(pipe(errors), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(report[0]);
    close(errors[0]);
    dup2(errors[1], 2);
    EditorState state;
    ChildConsole console(report[1], state);
    state.session.console = &console;
    installEmergencyExits(state);
    state.session.memoryReserve.reset(new char[kMemoryReserveBytes]);
    buildForm(state, {grownLine(1)});
    state.document.currentLineHead = state.document.firstLineHead;
    noteEdit(state);
    const std::size_t limit = addressSpaceInUse() + (32u << 20);
    const rlimit space{limit, limit};
    if (setrlimit(RLIMIT_AS, &space) != 0) _exit(90);
    for (std::int32_t i = 2;; ++i) appendLine(state, grownLine(i));
  }
  close(report[1]);
  close(errors[1]);
  Report seen;
  const ssize_t got = read(report[0], &seen, sizeof seen);
  std::string stderrText;
  char buffer[256];
  for (ssize_t n; (n = read(errors[0], buffer, sizeof buffer)) > 0;) stderrText.append(buffer, n);
  close(report[0]);
  close(errors[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 3);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof seen));
  EXPECT_EQ(std::string(seen.box, 12), expectedOutOfMemoryBox());
  EXPECT_EQ(seen.tones, 1);
  EXPECT_EQ(seen.keysRead, 1);
  EXPECT_EQ(stderrText, dumpMessage(here()) + texts::kAbnormalEnd);

  // The dump holds every line the child had, the last one as far as it got.
  EditorState reloaded;
  const std::vector<FormLine> lines = reloadDump(reloaded);
  EXPECT_EQ(reloaded.document.lineCount, seen.lineCount);
  EXPECT_EQ(reloaded.document.charCount, seen.charCount);
  ASSERT_GT(lines.size(), 1000u);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) ASSERT_EQ(lines[i], grownLine(static_cast<std::int32_t>(i + 1)));
  const FormLine full = grownLine(static_cast<std::int32_t>(lines.size()));
  const FormLine& last = lines.back();
  EXPECT_EQ(last.text, full.text.substr(0, last.text.size()));
  EXPECT_EQ(last.attrs, full.attrs.substr(0, last.attrs.size()));
  EXPECT_TRUE(checkInvariants(reloaded));
}
#else
TEST_F(OutOfMemory, ForRealInAChildWithALimitedAddressSpace) {
  GTEST_SKIP() << "AddressSanitizer needs the address space";
}
#endif

}  // namespace
}  // namespace kelmet::testing
