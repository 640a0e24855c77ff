// A table fill killed at any moment (a real SIGKILL at each step of its writing,
// and at random moments of the built program's run) leaves every pair of its
// table absent or whole once what was begun is finished: by the next table fill
// into the folder, or by the start of the editor on one of its forms. Before its
// journal is on the disk no pair is there, after it every one; nothing of the
// run stays behind. A file that another program made at a pair's name meanwhile
// keeps its place, the pair goes beside it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>

#include "kelmet/document/session_state.h"
#include "kelmet/files/run_journal.h"
#include "kelmet/files/save_recovery.h"
#include "kelmet/tasks/csv_reader.h"
#include "kelmet/tasks/table_fill.h"
#include "tests/command_line/kelmet_runner.h"

namespace kelmet::testing {
namespace {

// A table of `rows` rows, each a form named fNNN.txt with values of its own.
std::string tableOf(int rows) {
  std::string table = "file,Фамилия:,Имя:,Место работы:\r\n";
  for (int i = 0; i < rows; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.txt", i);
    table += std::string(name) + ",Фамилия " + std::to_string(i) + ",Имя,школа № " + std::to_string(i * 7) + "\r\n";
  }
  return table;
}

std::string rowName(int row, const char* extension) {
  char name[16];
  std::snprintf(name, sizeof name, "f%03d.%s", row, extension);
  return name;
}

// The state folder of the in-process start-up, in the scratch folder, for the
// test's length.
class StateHomeIn {
 public:
  explicit StateHomeIn(const std::string& folder) {
    if (const char* was = std::getenv("XDG_STATE_HOME"); was != nullptr) before_ = was;
    had_ = std::getenv("XDG_STATE_HOME") != nullptr;
    ::setenv("XDG_STATE_HOME", folder.c_str(), 1);
  }
  ~StateHomeIn() {
    if (had_)
      ::setenv("XDG_STATE_HOME", before_.c_str(), 1);
    else
      ::unsetenv("XDG_STATE_HOME");
  }

 private:
  std::string before_;
  bool had_ = false;
};

// The forms of the table as a whole run writes them, into `folder`.
void fillWhole(const ScratchDirectory& dir, const std::string& folder, const std::string& table) {
  ASSERT_EQ(::mkdir((dir / folder).c_str(), 0755), 0);
  RunOptions options;
  options.stdinPipe = true;
  options.stdinBytes = table;
  const RunResult run = runKelmet(dir, {"--fill", "--csv", "blank.txt", folder}, options);
  ASSERT_EQ(run.status, 0) << run.err;
}

// What the folder holds against the forms the whole run wrote: "absent" when no
// pair is there, "whole" when every pair is, as written; else what is wrong.
std::string pairsIn(const ScratchDirectory& dir, const std::string& folder, int rows) {
  int absent = 0;
  int whole = 0;
  std::string wrong;
  for (int i = 0; i < rows; ++i) {
    const std::string text = rowName(i, "txt");
    const std::string attributes = rowName(i, "kmt");
    const bool hasText = ::access((dir / (folder + "/" + text)).c_str(), F_OK) == 0;
    const bool hasAttributes = ::access((dir / (folder + "/" + attributes)).c_str(), F_OK) == 0;
    if (!hasText && !hasAttributes) {
      ++absent;
    } else if (hasText && hasAttributes && readFile(dir / (folder + "/" + text)) == readFile(dir / ("whole/" + text)) &&
               readFile(dir / (folder + "/" + attributes)) == readFile(dir / ("whole/" + attributes))) {
      ++whole;
    } else {
      wrong += " " + text + " is torn";
    }
  }
  for (const std::string& name : ScratchDirectory::namesIn(dir / folder))
    if (name.size() != 8 || name[0] != 'f') wrong += " " + name + " left behind";
  if (!wrong.empty()) return wrong;
  return absent == rows ? "absent" : whole == rows ? "whole" : std::to_string(whole) + " of " + std::to_string(rows);
}

// A scratch folder with the blank form, its own state folder, a table of `rows`
// rows and the forms a whole run writes from it, in whole/.
struct FillRun {
  explicit FillRun(int rows) : state(dir / "state"), table(tableOf(rows)) {
    copySample(dir, "blank");
    fillWhole(dir, "whole", table);
  }
  ScratchDirectory dir;
  StateHomeIn state;
  std::string table;
};

// What the next table fill's start says, having finished the runs in the folder.
std::vector<std::string> finishRunsIn(const ScratchDirectory& dir, const std::string& folder) {
  HeldFolder held(::open((dir / folder).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  EXPECT_TRUE(held.valid());
  return finishInterruptedRuns(held, folder);
}

// Runs the table fill in a child that kills itself at its `stop`th step.
void fillKilledAtStep(const ScratchDirectory& dir, const std::string& folder, const std::string& table, int stop) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) _exit(3);
    TableFillOptions options;
    int steps = 0;
    options.onStep = [&](SaveStep) {
      if (++steps == stop) raise(SIGKILL);
    };
    CsvReader reader(table);
    _exit(fillFolderFromTable("blank.txt", folder, reader, "table", [](const std::string&) {}, options));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "step " << stop << " was never reached";
}

// Finishes what a killed run began, in one of the three ways: the start-up of
// the editor on one of the forms, the next table fill's own start, and the next
// table fill of the built program (which then writes the forms that are not
// there, or refuses the rows whose forms are).
void finishBegun(const ScratchDirectory& dir, const std::string& folder, const std::string& table, int way) {
  const std::string path = dir / folder;
  if (way == 0) {
    finishInterruptedSave(path + "/" + rowName(2, "txt"), path + "/" + rowName(2, "kmt"));
  } else if (way == 1) {
    finishRunsIn(dir, folder);
  } else {
    RunOptions options;
    options.stdinPipe = true;
    options.stdinBytes = table;
    const RunResult run = runKelmet(dir, {"--fill", "--csv", "blank.txt", folder}, options);
    EXPECT_TRUE(run.status == 0 || run.err.find("exists already") != std::string::npos) << run.err;
  }
}

TEST(TableFillCrash, KilledAtEachStepEveryPairIsAbsentOrWholeOnceFinished) {
  constexpr int kRows = 5;
  const FillRun run(kRows);
  const ScratchDirectory& dir = run.dir;
  const std::string& table = run.table;
  // Each pair's temporaries, the journal, each text file and attribute file in
  // place, the journal removed.
  const int steps = 3 * kRows + 2;
  for (int stop = 1; stop <= steps; ++stop) {
    for (int way = 0; way < 3; ++way) {
      SCOPED_TRACE("killed at step " + std::to_string(stop) + ", finished in way " + std::to_string(way));
      const std::string folder = "out" + std::to_string(stop) + "-" + std::to_string(way);
      ASSERT_EQ(::mkdir((dir / folder).c_str(), 0755), 0);
      fillKilledAtStep(dir, folder, table, stop);
      finishBegun(dir, folder, table, way);
      // The table fill of the program writes what was not begun.
      const bool begun = stop > kRows;
      EXPECT_EQ(pairsIn(dir, folder, kRows), begun || way == 2 ? "whole" : "absent");
    }
  }
}

TEST(TableFillCrash, KilledAtRandomMomentsNoPairIsEverTorn) {
  constexpr int kRows = 300;
  // The kills fall anywhere in a run as long as the whole one.
  const auto start = std::chrono::steady_clock::now();
  const FillRun run(kRows);
  const ScratchDirectory& dir = run.dir;
  writeFile(dir / "table.csv", run.table);
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  const auto span = static_cast<unsigned>(std::max<long long>(took.count(), 1000));
  std::mt19937 random(32);
  int sawAbsent = 0;
  int sawWhole = 0;
  for (int round = 0; round < 16; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string folder = "out" + std::to_string(round);
    ASSERT_EQ(::mkdir((dir / folder).c_str(), 0755), 0);
    RunOptions options;
    options.stdinFile = dir / "table.csv";
    const int delay = static_cast<int>(random() % span);
    options.whileRunning = [delay](pid_t pid) {
      ::usleep(static_cast<useconds_t>(delay));
      ::kill(pid, SIGKILL);
    };
    runKelmet(dir, {"--fill", "--csv", "blank.txt", folder}, options);
    finishRunsIn(dir, folder);
    const std::string seen = pairsIn(dir, folder, kRows);
    ASSERT_TRUE(seen == "absent" || seen == "whole") << seen;
    (seen == "absent" ? sawAbsent : sawWhole) += 1;
  }
  std::printf("killed table fills: %d left no pair, %d every pair\n", sawAbsent, sawWhole);
}

// A run of rows killed in a new folder of run's once its journal is on the disk
// (nothing in place), and a file that another program made meanwhile at the
// second pair's attribute file's name.
void killedBesideAnotherProgramsFile(const FillRun& run, int rows, const std::string& folder) {
  ASSERT_EQ(::mkdir((run.dir / folder).c_str(), 0755), 0);
  fillKilledAtStep(run.dir, folder, run.table, rows + 1);
  writeFile(run.dir / (folder + "/f001.kmt"), "another program's");
}

// A file that another program made at a pair's name after the run was killed
// stays; the pair is kept beside it, and the start says where.
TEST(TableFillCrash, AFileMadeMeanwhileStaysAndThePairGoesBesideIt) {
  constexpr int kRows = 3;
  const FillRun run(kRows);
  const ScratchDirectory& dir = run.dir;
  killedBesideAnotherProgramsFile(run, kRows, "out");
  const std::vector<std::string> said = finishRunsIn(dir, "out");
  const std::string folder = dir / "out";
  EXPECT_EQ(said, (std::vector<std::string>{
                      "out: a table fill that was interrupted has been completed (2 forms)",
                      folder + "/f001.txt: changed by another program after a save was interrupted; the interrupted "
                               "save is kept as " + folder + "/f001-1.txt and " + folder + "/f001-1.kmt"}));
  EXPECT_EQ(readFile(dir / "out/f001.kmt"), "another program's");
  EXPECT_EQ(readFile(dir / "out/f001-1.txt"), readFile(dir / "whole/f001.txt"));
  EXPECT_EQ(readFile(dir / "out/f001-1.kmt"), readFile(dir / "whole/f001.kmt"));
  for (const int row : {0, 2}) {
    EXPECT_EQ(readFile(dir / ("out/" + rowName(row, "txt"))), readFile(dir / ("whole/" + rowName(row, "txt"))));
    EXPECT_EQ(readFile(dir / ("out/" + rowName(row, "kmt"))), readFile(dir / ("whole/" + rowName(row, "kmt"))));
  }
  EXPECT_EQ(ScratchDirectory::namesIn(dir / "out"),
            (std::vector<std::string>{"f000.kmt", "f000.txt", "f001-1.kmt", "f001-1.txt", "f001.kmt", "f002.kmt",
                                      "f002.txt"}));
}

// The editor's start on a form of the run says where the form's pair went, in
// the form's name, also when the folder's name holds ": " as the line does.
TEST(TableFillCrash, TheEditorsStartSaysWhereItsFormsPairWentWhateverItsFolderIsCalled) {
  constexpr int kRows = 3;
  const FillRun run(kRows);
  const ScratchDirectory& dir = run.dir;
  killedBesideAnotherProgramsFile(run, kRows, "a: b");
  const std::string folder = dir / "a: b";
  const InterruptedSave seen = finishInterruptedSave(folder + "/f001.txt", folder + "/f001.kmt");
  EXPECT_EQ(seen.outcome, InterruptedSave::Outcome::keptApart);
  EXPECT_EQ(seen.line, folder + "/f001.txt: changed by another program after a save was interrupted; the interrupted "
                                "save is kept as " + folder + "/f001-1.txt and " + folder + "/f001-1.kmt");
  EXPECT_EQ(readFile(dir / "a: b/f001-1.txt"), readFile(dir / "whole/f001.txt"));
}

// The journal of a run gives back what was written, and nothing when any of its
// bytes is cut off or changed.
TEST(RunJournal, DecodesWhatWasWrittenAndNothingThatIsNotWhole) {
  RunRecord record;
  record.owner = currentSaveOwner();
  record.folder = "/some/folder\nwith a line end";
  record.device = 77;
  record.user = 1000;
  record.tagStart = "0123abcd-42-99-";
  record.pairs = {{"a.txt", "a.kmt", {{1, 468, 11}, {2, 53, 12}}}, {"b с.txt", "b с.kmt", {{3, 0, 13}, {4, 1, 14}}}};
  const int fd = ::memfd_create("journal", MFD_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(writeRunJournal(fd, record));
  const off_t size = ::lseek(fd, 0, SEEK_END);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  ASSERT_EQ(::pread(fd, bytes.data(), bytes.size(), 0), size);
  ::close(fd);
  ASSERT_TRUE(isRunJournal(bytes));
  const std::optional<RunRecord> back = decodeRunJournal(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->folder, record.folder);
  EXPECT_EQ(back->device, record.device);
  EXPECT_EQ(back->user, record.user);
  EXPECT_EQ(back->tagStart, record.tagStart);
  EXPECT_EQ(back->owner.pid, record.owner.pid);
  EXPECT_EQ(back->pairs, record.pairs);
  EXPECT_EQ(runTemporaryName(record.tagStart, 0x0102030405060708ull), ".kelmet-0123abcd-42-99-0102030405060708.tmp");
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) EXPECT_FALSE(decodeRunJournal(bytes.substr(0, cut))) << cut;
  for (std::size_t at = 8; at < bytes.size(); ++at) {
    std::string changed = bytes;
    changed[at] = static_cast<char>(changed[at] ^ 0x10);
    EXPECT_FALSE(decodeRunJournal(changed)) << at;
  }
  // A name with a folder part is no name of the folder's.
  record.pairs[1].text = "../b.txt";
  const int again = ::memfd_create("journal", MFD_CLOEXEC);
  ASSERT_TRUE(writeRunJournal(again, record));
  bytes.assign(static_cast<std::size_t>(::lseek(again, 0, SEEK_END)), '\0');
  ASSERT_GT(::pread(again, bytes.data(), bytes.size(), 0), 0);
  ::close(again);
  EXPECT_FALSE(decodeRunJournal(bytes));
}

}  // namespace
}  // namespace kelmet::testing
