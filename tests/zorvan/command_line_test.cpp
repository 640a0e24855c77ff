// The built program on the command line, in a scratch directory: help mode,
// the three ways to name the output, the backup and its refusals, failures that
// must change nothing, awkward inputs, and the console on a terminal.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "tests/zorvan/merge_streams.h"
#include "tests/zorvan/program_runner.h"

namespace zorvan::testing {
namespace {

using Names = std::vector<std::string>;

const std::string kSource =
    "start:  push    bp\r\n        push    si\r\n        push    di\r\n        mov     bp,sp\r\n"
    "        push    ax\r\n        PUSH    BX\r\n        Push    cx\r\n";
const std::string kMerged =
    "start:  push    bp\r\n        push    si di\r\n        mov     bp,sp\r\n        push    ax BX\r\n"
    "        Push    cx\r\n";
const std::string kConsole = "Zorvan V 1.0\n\nPlease wait.....\n\n(8) lines completed\n";
const std::string kBadName = "Bad command or file name\n";

class CommandLine : public ::testing::Test {
 protected:
  RunResult run(const std::vector<std::string>& args, const RunOptions& options = {}) {
    return runProgram(dir.path(), args, options);
  }
  void put(const std::string& name, const std::string& bytes) { writeFile(dir / name, bytes); }
  std::string get(const std::string& name) { return readFile(dir / name); }
  ScratchDirectory dir;
};

TEST_F(CommandLine, HelpModeShowsTheHelpFileBesideTheProgram) {
  RunResult result = run({});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, readFile(KELMET_BINARY_DIR "/zorvan/zvinfo.inf"));
  EXPECT_NE(result.err.find("zorvan IN OUT"), std::string::npos);
  EXPECT_EQ(result.out, "");
}

TEST_F(CommandLine, HelpModeWithoutTheHelpFileSaysSo) {
  std::filesystem::create_directory(dir / "bin");
  std::filesystem::copy_file(kZorvanProgram, dir / "bin/zorvan");
  put("zvinfo.inf", "a help file in the current directory is not the program's\n");
  RunOptions options;
  options.program = dir / "bin/zorvan";
  RunResult result = run({}, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Could not find the file 'zvinfo.inf'\n");
}

TEST_F(CommandLine, OneArgumentMergesToTheStandardOutput) {
  put("prog.asm", kSource);
  RunResult result = run({"prog.asm"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kMerged);
  EXPECT_EQ(result.err, kConsole);
  EXPECT_EQ(get("prog.asm"), kSource);
  EXPECT_EQ(dir.names(), Names{"prog.asm"});
}

TEST_F(CommandLine, TwoNamesMergeIntoTheSecondEmptiedFirst) {
  put("prog.asm", kSource);
  put("out.asm", std::string(5000, 'x'));
  RunResult result = run({"prog.asm", "out.asm", "ignored"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(get("out.asm"), kMerged);
  EXPECT_EQ(get("prog.asm"), kSource);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, kConsole);
}

TEST_F(CommandLine, NamesThatDifferInCaseAreDifferentFiles) {
  put("prog.asm", kSource);
  RunResult result = run({"prog.asm", "PROG.ASM"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(get("PROG.ASM"), kMerged);
  EXPECT_EQ(get("prog.asm"), kSource);
  EXPECT_EQ(dir.names(), (Names{"PROG.ASM", "prog.asm"}));
}

TEST_F(CommandLine, SameNameKeepsABackupAndASecondRunIsRefused) {
  put("prog.asm", kSource);
  chmod((dir / "prog.asm").c_str(), 0640);
  RunResult first = run({"prog.asm", "prog.asm"});
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.err, kConsole);
  EXPECT_EQ(get("prog.asm"), kMerged);
  EXPECT_EQ(get("PROG.bak"), kSource);
  EXPECT_EQ(dir.names(), (Names{"PROG.bak", "prog.asm"}));
  struct stat info {};
  stat((dir / "prog.asm").c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0640u);

  RunResult second = run({"prog.asm", "prog.asm"});
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err, kBadName);
  EXPECT_EQ(get("prog.asm"), kMerged);
  EXPECT_EQ(get("PROG.bak"), kSource);
  EXPECT_EQ(dir.names(), (Names{"PROG.bak", "prog.asm"}));
}

TEST_F(CommandLine, SameFileUnderAnotherSpellingTakesTheBackupPath) {
  for (std::string spelling : {"./prog.asm", "sub/../prog.asm", "ABSOLUTE", "link.asm"}) {
    SCOPED_TRACE(spelling);
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directories(dir / "sub");
    put("prog.asm", kSource);
    std::filesystem::create_symlink("prog.asm", dir / "link.asm");
    if (spelling == "ABSOLUTE") spelling = dir / "prog.asm";
    RunResult result = run({"prog.asm", spelling});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(get("prog.asm"), kMerged);
    EXPECT_EQ(get("PROG.bak"), kSource);
    EXPECT_EQ(dir.names(), (Names{"PROG.bak", "link.asm", "prog.asm", "sub"}));
  }
}

TEST_F(CommandLine, BackupFilesAreNotMergedIntoThemselves) {
  put("old.bak", kSource);
  RunResult refused = run({"old.bak", "./old.bak"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "See zvinfo file\n");
  EXPECT_EQ(get("old.bak"), kSource);
  EXPECT_EQ(dir.names(), Names{"old.bak"});

  RunResult ordinary = run({"old.bak", "new.asm"});
  EXPECT_EQ(ordinary.status, 0);
  EXPECT_EQ(get("new.asm"), kMerged);
}

TEST_F(CommandLine, InputThatCannotBeOpenedIsRefusedBeforeAnythingElse) {
  std::filesystem::create_directory(dir / "folder");
  for (const char* input : {"missing.asm", "folder", ""}) {
    SCOPED_TRACE(input);
    RunResult result = run({input, "out.asm"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, kBadName);
    EXPECT_EQ(dir.names(), Names{"folder"});
  }
}

TEST_F(CommandLine, OutputThatCannotBeCreatedChangesNothing) {
  put("prog.asm", kSource);
  std::filesystem::create_directory(dir / "folder");
  for (const char* output : {"nowhere/out.asm", "folder"}) {
    SCOPED_TRACE(output);
    RunResult result = run({"prog.asm", output});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, kBadName);
    EXPECT_EQ(get("prog.asm"), kSource);
    EXPECT_EQ(dir.names(), (Names{"folder", "prog.asm"}));
  }
}

TEST_F(CommandLine, WriteFailureInABackupRunLeavesTheInputAsItWas) {
  std::string big;
  while (big.size() < 200000) big += kSource;
  put("prog.asm", big);
  RunOptions options;
  options.fileSizeLimit = 65536;  // writes past this size fail, as on a full disk
  RunResult result = run({"prog.asm", "prog.asm"}, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("Could not write 'prog.asm'"), std::string::npos) << result.err;
  EXPECT_EQ(get("prog.asm"), big);
  EXPECT_EQ(dir.names(), Names{"prog.asm"});
}

TEST_F(CommandLine, WriteFailuresAreReported) {
  put("prog.asm", kSource);
  RunResult toFile = run({"prog.asm", "/dev/full"});
  EXPECT_EQ(toFile.status, 1);
  EXPECT_NE(toFile.err.find("Could not write '/dev/full': No space left on device"), std::string::npos)
      << toFile.err;

  RunOptions options;
  options.stdoutFile = "/dev/full";
  RunResult toStandardOutput = run({"prog.asm"}, options);
  EXPECT_EQ(toStandardOutput.status, 1);
  EXPECT_NE(toStandardOutput.err.find("Could not write the standard output"), std::string::npos);

  // A separate output that the run created is not left half-written.
  options = {};
  options.fileSizeLimit = 4096;
  std::string big;
  while (big.size() < 100000) big += kSource;
  put("prog.asm", big);
  RunResult limited = run({"prog.asm", "out.asm"}, options);
  EXPECT_EQ(limited.status, 1);
  EXPECT_EQ(dir.names(), Names{"prog.asm"});
}

TEST_F(CommandLine, StandardOutputAppendedToTheInputIsRefused) {
  put("prog.asm", kSource);
  RunOptions options;
  options.stdoutFile = dir / "prog.asm";
  options.stdoutAppend = true;
  RunResult result = run({"prog.asm"}, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, kBadName);
  EXPECT_EQ(get("prog.asm"), kSource);
}

// An input that cannot be repositioned, with a 40 MB line, 30 MB of indentation
// inside a group (dropped) and 30 MB before another line (kept), in constant
// memory.
TEST_F(CommandLine, UnseekableInputMergesLikeAFileInConstantMemory) {
  constexpr int kMegabytes = static_cast<int>(std::max<std::size_t>(1, 30 / kShrink));
  constexpr int kWordMegabytes = static_cast<int>(std::max<std::size_t>(1, 40 / kShrink));
  std::string blanks(1024 * 1024, ' ');
  for (std::size_t i = 0; i < blanks.size(); i += 8) blanks[i] = '\t';
  const std::string word(1024 * 1024, 'w');
  // The input, piece by piece: line 1, indentation, line 2, indentation, line 3.
  std::vector<std::pair<const std::string*, int>> plan;
  const std::string line1 = "push ax\n", mnemonic = "push ", lf = "\n", ret = "ret\n";
  plan = {{&line1, 1}, {&blanks, kMegabytes}, {&mnemonic, 1}, {&word, kWordMegabytes}, {&lf, 1}, {&blanks, kMegabytes}, {&ret, 1}};
  std::size_t step = 0;
  int repeats = 0;
  RunOptions options;
  options.stdinPipe = true;
  options.stdinPieces = [&](std::string& piece) {
    if (step == plan.size()) return false;
    piece = *plan[step].first;
    if (++repeats == plan[step].second) {
      ++step;
      repeats = 0;
    }
    return true;
  };
  options.stdoutFile = dir / "out.asm";
  RunResult result = run({"/dev/stdin"}, options);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "Zorvan V 1.0\n\nPlease wait.....\n\n(4) lines completed\n");
  std::string expected = "push ax ";
  for (int i = 0; i < kWordMegabytes; ++i) expected += word;
  expected += "\n";
  for (int i = 0; i < kMegabytes; ++i) expected += blanks;
  expected += "ret\n";
  EXPECT_TRUE(get("out.asm") == expected) << "output differs";
#ifndef KELMET_SANITIZED
  EXPECT_LT(result.peakKilobytes, 16 * 1024);
#endif
  std::cout << "[ info     ] peak resident size " << result.peakKilobytes << " KiB for 100 MB through a pipe\n";
}

TEST_F(CommandLine, OnATerminalTheScreenIsClearedAndTheCountRewrittenInPlace) {
  put("prog.asm", kSource);
  RunOptions options;
  options.stderrTerminal = true;
  RunResult result = run({"prog.asm", "out.asm"}, options);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err.rfind("\x1b[H\x1b[2JZorvan V 1.0", 0), 0u) << result.err;
  EXPECT_NE(result.err.find("Please wait....."), std::string::npos);
  EXPECT_NE(result.err.find("\x1b" "7"), std::string::npos);
  EXPECT_NE(result.err.find("\x1b" "8(8) lines completed"), std::string::npos);
  EXPECT_EQ(get("out.asm"), kMerged);
}

}  // namespace
}  // namespace zorvan::testing
