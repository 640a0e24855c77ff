// The tasks of the built program at the limits a user or an administrator sets:
// out of memory (ulimit -v) each says so in one line and writes nothing; past
// the file size limit (ulimit -f) each says that its write failed and leaves no
// temporary behind; a folder for the table fill reached through a link that
// another user planted is refused with the links rule's reason.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/command_line/kelmet_runner.h"
#include "tests/command_line/workbook_archive.h"
#include "tests/support/tmux_pane.h"

namespace kelmet::testing {
namespace {

namespace fs = std::filesystem;

// A form of a million lines, each a label of its own ("L0000000: ") and a field
// to the open line end: its labels fill the table's header.
void writeLabelsForm(const ScratchDirectory& dir) {
  std::string text;
  std::string runs;
  char line[32];
  for (int i = 0; i < 1'000'000; ++i) {
    std::snprintf(line, sizeof line, "%sL%07d: abcd", i == 0 ? "" : "\r\n", i);
    text += line;
    runs += std::string{static_cast<char>(10 * 4 + 3), static_cast<char>(4 * 4), '\0'};
  }
  writeFile(dir / "labels.txt", text);
  writeFile(dir / "labels.kmt", runs);
}

struct Task {
  const char* name;
  std::vector<std::string> args;
  std::string input;  // a file of the folder for the standard input, or none
};

// Runs kelmet through the shell with a limit set first ("ulimit -v 100000") and
// TMPDIR in the folder's tmp/.
RunResult runLimited(const ScratchDirectory& dir, const std::string& limit, const Task& task,
                     RunOptions options = {}) {
  std::string command = limit + "; TMPDIR=" + shellQuote(dir / "tmp") + " XDG_STATE_HOME=" + shellQuote(dir / "state") +
                        " exec " + shellQuote(kKelmetProgram);
  for (const std::string& arg : task.args) command += " " + shellQuote(arg);
  if (!task.input.empty()) command += " < " + shellQuote(task.input);
  options.program = "/bin/sh";
  return zorvan::testing::runProgram(dir.path(), {"-c", command}, options);
}

void makeFolders(const ScratchDirectory& dir) {
  for (const char* folder : {"tmp", "state", "out"}) ASSERT_EQ(::mkdir((dir / folder).c_str(), 0700), 0);
}

TEST(TaskLimits, OutOfMemoryEachTaskSaysSoInOneLineAndWritesNothing) {
#ifdef KELMET_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
  ScratchDirectory dir;
  makeFolders(dir);
  writeLabelsForm(dir);
  writeFile(dir / "values.json", "{\"L0000007:\": \"x\"}");
  writeFile(dir / "table.csv", "file,L0000007:\r\na.txt,x\r\n");
  ASSERT_TRUE(writeArchive(dir / "table.xlsx", workbookParts("<row><c t=\"inlineStr\"><is><t>file</t></is></c></row>"
                                                             "<row><c t=\"inlineStr\"><is><t>a.txt</t></is></c></row>")));
  ASSERT_EQ(runKelmet(dir, {"--text", "labels.txt"}, [&] {
              RunOptions o;
              o.stdoutFile = dir / "labels.utf8";
              return o;
            }()).status, 0);
  const Task tasks[] = {
      {"fields as CSV", {"--fields", "--csv", "labels.txt"}, ""},
      {"fields as a workbook", {"--fields", "--xlsx", "labels.txt"}, ""},
      {"fill", {"--fill", "labels.txt", "out/o.txt"}, "values.json"},
      {"fill from a table", {"--fill", "--csv", "labels.txt", "out"}, "table.csv"},
      {"fill from a workbook", {"--fill", "--xlsx", "labels.txt", "out"}, "table.xlsx"},
      {"form from text", {"--from-text", "labels.utf8", "out/o.txt"}, ""},
  };
  for (const Task& task : tasks) {
    SCOPED_TRACE(task.name);
    RunOptions options;
    options.stdoutFile = dir / "stdout";
    const RunResult result = runLimited(dir, "ulimit -v 100000", task, options);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, 1);
    const std::string form = task.args[0] == "--from-text" ? "labels.utf8" : "labels.txt";
    EXPECT_EQ(result.err, "kelmet: not enough memory for " + form + "\n");
    EXPECT_EQ(ScratchDirectory::namesIn(dir / "out"), std::vector<std::string>{});
    EXPECT_EQ(ScratchDirectory::namesIn(dir / "tmp"), std::vector<std::string>{});
    EXPECT_EQ(fs::file_size(dir / "stdout"), 0u);
  }
}

TEST(TaskLimits, PastTheFileSizeLimitEachWriteFailsAndLeavesNothing) {
  ScratchDirectory dir;
  makeFolders(dir);
  copySample(dir, "blank");
  writeFile(dir / "values.json", R"({"Фамилия:": "Иванова"})");
  writeFile(dir / "table.csv", "file,Фамилия:\r\na.txt,Иванова\r\n");
  ASSERT_EQ(runKelmet(dir, {"--text", "blank.txt"}, [&] {
              RunOptions o;
              o.stdoutFile = dir / "blank.utf8";
              return o;
            }()).status, 0);
  ASSERT_EQ(runKelmet(dir, {"--fields", "--xlsx", "blank.txt"}, [&] {
              RunOptions o;
              o.stdoutFile = dir / "table.xlsx";
              return o;
            }()).status, 0);
  const std::vector<std::string> before = dir.names();
  const std::string tooLarge = "File too large";
  const struct {
    Task task;
    std::string said;  // the whole message
    rlim_t limit = 200;
  } cases[] = {
      {{"text", {"--text", "blank.txt"}, ""}, "kelmet: standard output: " + tooLarge + "\n"},
      {{"page", {"--html", "blank.txt"}, ""}, "kelmet: standard output: " + tooLarge + "\n"},
      {{"fields", {"--fields", "blank.txt"}, ""}, "kelmet: standard output: " + tooLarge + "\n"},
      {{"fields as CSV", {"--fields", "--csv", "blank.txt"}, ""}, "kelmet: standard output: " + tooLarge + "\n"},
      {{"fields as a workbook", {"--fields", "--xlsx", "blank.txt"}, ""},
       "kelmet: cannot make the table: " + tooLarge + "\n"},
      // The table fits, the workbook does not: its temporary file goes.
      {{"fields as a workbook", {"--fields", "--xlsx", "blank.txt"}, ""},
       "kelmet: the workbook cannot be made in " + dir / "tmp" + ": " + tooLarge + "\n", 2000},
      {{"fill", {"--fill", "blank.txt", "out/o.txt"}, "values.json"},
       "kelmet: out/o.txt: cannot be written: " + tooLarge + "\n"},
      {{"fill from a table", {"--fill", "--csv", "blank.txt", "out"}, "table.csv"},
       "kelmet: out/a.txt: cannot be written: " + tooLarge + "\nkelmet: no form was written\n"},
      {{"fill from a workbook", {"--fill", "--xlsx", "blank.txt", "out"}, "table.xlsx"},
       "kelmet: out/blank.txt: cannot be written: " + tooLarge + "\nkelmet: no form was written\n"},
      {{"form from text", {"--from-text", "blank.utf8", "out/o.txt"}, ""},
       "kelmet: out/o.txt: cannot be written: " + tooLarge + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.task.name);
    RunOptions options;
    options.stdoutFile = dir / "stdout";
    options.fileSizeLimit = c.limit;
    const RunResult result = runLimited(dir, "true", c.task, options);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.said);
    EXPECT_EQ(ScratchDirectory::namesIn(dir / "out"), std::vector<std::string>{});
    EXPECT_EQ(ScratchDirectory::namesIn(dir / "tmp"), std::vector<std::string>{});
    fs::remove(dir / "stdout");
    EXPECT_EQ(dir.names(), before);
  }
}

// The folder of --fill --csv through a link that another user planted in a
// shared folder is refused with the links rule's reason, as --fill refuses such
// an output.
TEST(TaskLimits, AFolderThroughAPlantedLinkIsRefusedWithItsReason) {
  ScratchDirectory dir;
  copySample(dir, "blank");
  fs::create_directory(dir / "victim");
  fs::create_directory(dir / "shared");
  fs::permissions(dir / "shared", fs::perms::all | fs::perms::sticky_bit);
  fs::create_symlink(dir / "victim", dir / "shared/d");
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user (lchown)";
  ASSERT_EQ(lchown((dir / "shared/d").c_str(), 54321, 54321), 0);
  RunOptions options;
  options.stdinPipe = true;
  options.stdinBytes = "file,Фамилия:\r\na.txt,x\r\n";
  const RunResult result = runKelmet(dir, {"--fill", "--csv", "blank.txt", "shared/d"}, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "kelmet: shared/d: a symbolic link in a shared folder that belongs to another user (not followed)\n");
  EXPECT_EQ(ScratchDirectory::namesIn(dir / "victim"), std::vector<std::string>{});
}

}  // namespace
}  // namespace kelmet::testing
