// The built program on the command line, in a scratch directory: help mode,
// the three ways to name the output, the backup and its refusals, failures that
// must change nothing, awkward inputs, and the console on a terminal.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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
  EXPECT_EQ(result.err, "Could not find the file 'zvinfo.inf'\nzorvan: looked for it as " + dir / "bin/zvinfo.inf" +
                            " and " + dir / "bin/../share/zorvan/zvinfo.inf\n");
}

// An installed program finds its help file in ../share/zorvan/, for the help
// mode and for --help alike.
TEST_F(CommandLine, InstalledProgramFindsTheHelpFileInItsShareFolder) {
  std::filesystem::create_directories(dir / "prefix/bin");
  std::filesystem::create_directories(dir / "prefix/share/zorvan");
  std::filesystem::copy_file(kZorvanProgram, dir / "prefix/bin/zorvan");
  put("prefix/share/zorvan/zvinfo.inf", "installed help\n");
  RunOptions options;
  options.program = dir / "prefix/bin/zorvan";
  RunResult helpMode = run({}, options);
  EXPECT_EQ(helpMode.status, 0);
  EXPECT_EQ(helpMode.err, "installed help\n");
  RunResult help = run({"--help"}, options);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, "installed help\n");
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
  RunResult result = run({"prog.asm", "out.asm"});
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
  EXPECT_EQ(second.err, kBadName + "zorvan: PROG.bak already exists\n");
  EXPECT_EQ(get("prog.asm"), kMerged);
  EXPECT_EQ(get("PROG.bak"), kSource);
  EXPECT_EQ(dir.names(), (Names{"PROG.bak", "prog.asm"}));
}

// Backup names, run after run in one folder: a name of eight characters or
// fewer as the DOS rule made it, a longer one whole, and one name with two
// extensions sharing one backup, so that the second run is refused.
TEST_F(CommandLine, BackupNamesOfShortAndLongNames) {
  struct Case {
    const char* input;
    const char* backup;
    bool refused;  // the backup exists already, from an earlier case
  } cases[] = {
      {"prog.asm", "PROG.bak", false},
      {"eightchr.asm", "EIGHTCHR.bak", false},
      {"longname_a.asm", "LONGNAME_A.bak", false},
      {"longname_b.asm", "LONGNAME_B.bak", false},
      {"Mixed.Case.asm", "MIXED.bak", false},
      {"FOO.ASM", "FOO.bak", false},
      {"FOO.INC", "FOO.bak", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    put(c.input, kSource);
    RunResult result = run({c.input, c.input});
    if (c.refused) {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, kBadName + "zorvan: " + c.backup + " already exists\n");
      EXPECT_EQ(get(c.input), kSource);
      EXPECT_EQ(get(c.backup), kSource);  // the other file's backup, untouched
    } else {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(get(c.input), kMerged);
      EXPECT_EQ(get(c.backup), kSource);
    }
  }
  EXPECT_EQ(dir.names(), (Names{"EIGHTCHR.bak", "FOO.ASM", "FOO.INC", "FOO.bak", "LONGNAME_A.bak", "LONGNAME_B.bak",
                                "MIXED.bak", "Mixed.Case.asm", "PROG.bak", "eightchr.asm", "longname_a.asm",
                                "longname_b.asm", "prog.asm"}));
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
  EXPECT_EQ(refused.err, "See zvinfo file\nzorvan: old.bak: a .bak file is not merged into itself\n");
  EXPECT_EQ(get("old.bak"), kSource);
  EXPECT_EQ(dir.names(), Names{"old.bak"});

  RunResult ordinary = run({"old.bak", "new.asm"});
  EXPECT_EQ(ordinary.status, 0);
  EXPECT_EQ(get("new.asm"), kMerged);
}

TEST_F(CommandLine, InputThatCannotBeOpenedIsRefusedBeforeAnythingElse) {
  std::filesystem::create_directory(dir / "folder");
  const std::pair<const char*, const char*> cases[] = {{"missing.asm", "missing.asm: No such file or directory"},
                                                       {"folder", "folder: Is a directory"},
                                                       {"", ": No such file or directory"}};
  for (const auto& [input, reason] : cases) {
    SCOPED_TRACE(input);
    for (const Names& args : {Names{input, "out.asm"}, Names{input, input}, Names{input}}) {
      RunResult result = run(args);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, kBadName + "zorvan: " + reason + "\n");
      EXPECT_EQ(dir.names(), Names{"folder"});
    }
  }
}

TEST_F(CommandLine, OutputThatCannotBeCreatedChangesNothing) {
  put("prog.asm", kSource);
  std::filesystem::create_directory(dir / "folder");
  std::filesystem::create_symlink("missing.asm", dir / "dangling.asm");
  const std::pair<const char*, const char*> cases[] = {
      {"nowhere/out.asm", "nowhere/out.asm: No such file or directory"},
      {"folder", "folder: Is a directory"},
      {"dangling.asm", "dangling.asm: a symbolic link to a missing file"}};
  for (const auto& [output, reason] : cases) {
    SCOPED_TRACE(output);
    RunResult result = run({"prog.asm", output});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, kBadName + "zorvan: " + reason + "\n");
    EXPECT_EQ(get("prog.asm"), kSource);
    EXPECT_EQ(dir.names(), (Names{"dangling.asm", "folder", "prog.asm"}));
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
  EXPECT_NE(result.err.find("Could not write 'prog.asm': File too large"), std::string::npos) << result.err;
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

  // The file size limit (ulimit -f) is a write error: said, and a separate
  // output that the run created or replaces is not left half-written, nor any
  // new file beside it; the old one stays.
  options = {};
  options.fileSizeLimit = 4096;
  std::string big;
  while (big.size() < 100000) big += kSource;
  put("prog.asm", big);
  for (bool replacing : {false, true}) {
    SCOPED_TRACE(replacing);
    if (replacing) put("out.asm", "old");
    RunResult limited = run({"prog.asm", "out.asm"}, options);
    EXPECT_EQ(limited.status, 1);
    EXPECT_EQ(limited.signal, 0);
    EXPECT_NE(limited.err.find("Could not write 'out.asm': File too large"), std::string::npos) << limited.err;
    EXPECT_EQ(dir.names(), replacing ? (Names{"out.asm", "prog.asm"}) : Names{"prog.asm"});
    if (replacing) {
      EXPECT_EQ(get("out.asm"), "old");
    }
  }
}

TEST_F(CommandLine, StandardOutputAppendedToTheInputIsRefused) {
  put("prog.asm", kSource);
  RunOptions options;
  options.stdoutFile = dir / "prog.asm";
  options.stdoutAppend = true;
  RunResult result = run({"prog.asm"}, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, kBadName + "zorvan: the standard output is the input file itself\n");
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

// The console is a filter's: plain lines, never a screen clear or a cursor
// move. On a terminal the count is rewritten in place with a carriage return
// while the run lasts and the line ends at the final count.
TEST_F(CommandLine, OnATerminalTheConsoleIsPlainLinesAndTheCountIsRewrittenInPlace) {
  put("prog.asm", kSource);
  RunOptions options;
  options.stderrTerminal = true;
  RunResult quick = run({"prog.asm", "out.asm"}, options);
  EXPECT_EQ(quick.status, 0);
  // The terminal turns each line end into CR LF.
  EXPECT_EQ(quick.err, "Zorvan V 1.0\r\n\r\nPlease wait.....\r\n\r\n(8) lines completed\r\n");
  EXPECT_EQ(get("out.asm"), kMerged);

  // A slow input: the count is shown while the run lasts.
  int pieces = 0;
  options.stdinPipe = true;
  options.stdinPieces = [&](std::string& piece) {
    if (pieces++ == 6) return false;
    usleep(60 * 1000);
    piece.clear();
    for (int i = 0; i < 100; ++i) piece += "        nop\r\n";
    return true;
  };
  RunResult slow = run({"-", "slow.asm"}, options);
  EXPECT_EQ(slow.status, 0);
  EXPECT_EQ(slow.err.find('\x1b'), std::string::npos) << slow.err;
  EXPECT_NE(slow.err.find("lines completed\r("), std::string::npos) << slow.err;
  const std::string last = "\r(601) lines completed\r\n";
  EXPECT_EQ(slow.err.substr(slow.err.size() - std::min(slow.err.size(), last.size())), last) << slow.err;
}

struct OptionCase {
  const char* name;
  Names args;
  int status;
  std::string out;  // "HELP": the help file
  std::string err;
};

TEST_F(CommandLine, OptionsAndTheirExitStatus) {
  const std::string usage = "Usage: zorvan [-q] [IN [OUT]]   (zorvan --help for more)\n";
  const OptionCase cases[] = {
      {"help", {"--help"}, 0, "HELP", ""},
      {"short help", {"-h", "prog.asm"}, 0, "HELP", ""},
      {"version", {"--version"}, 0, "zorvan " ZORVAN_VERSION "\n", ""},
      {"unknown option", {"-x"}, 2, "", "zorvan: unknown option '-x'\n" + usage},
      {"unknown long option before a name", {"--bogus", "prog.asm"}, 2, "", "zorvan: unknown option '--bogus'\n" + usage},
      {"a name after OUT", {"prog.asm", "out.asm", "c.asm"}, 2, "", "zorvan: extra operand 'c.asm' (IN and OUT at most)\n" + usage},
      {"-- ends the options", {"--", "-x"}, 0, kMerged, kConsole},
      {"a name that starts with ./", {"./-x"}, 0, kMerged, kConsole},
      {"- as the output", {"prog.asm", "-"}, 0, kMerged, kConsole},
      {"quiet", {"-q", "prog.asm"}, 0, kMerged, ""},
      {"quiet after the name", {"prog.asm", "--quiet"}, 0, kMerged, ""},
      {"quiet keeps a refusal", {"-q", "missing.asm"}, 1, "",
       kBadName + "zorvan: missing.asm: No such file or directory\n"},
  };
  const std::string help = readFile(KELMET_BINARY_DIR "/zorvan/zvinfo.inf");
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    put("prog.asm", kSource);
    put("-x", kSource);
    RunResult result = run(c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out == "HELP" ? help : c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(dir.names(), (Names{"-x", "prog.asm"}));
  }
}

TEST_F(CommandLine, DashAsTheInputReadsTheStandardInput) {
  put("prog.asm", kSource);
  RunOptions options;
  options.stdinFile = dir / "prog.asm";
  RunResult toFile = run({"-", "out.asm"}, options);
  EXPECT_EQ(toFile.status, 0);
  EXPECT_EQ(get("out.asm"), kMerged);
  RunResult toStandardOutput = run({"-q", "-", "-"}, options);
  EXPECT_EQ(toStandardOutput.status, 0);
  EXPECT_EQ(toStandardOutput.out, kMerged);
  EXPECT_EQ(dir.names(), (Names{"out.asm", "prog.asm"}));
}

// OUT another directory entry of IN's file: the result goes under OUT's name
// alone and IN keeps the original; no backup is made.
TEST_F(CommandLine, HardLinkAsTheOutputLeavesTheInputsNameAsItWas) {
  put("a.asm", kSource);
  std::filesystem::create_hard_link(dir / "a.asm", dir / "b.asm");
  RunResult result = run({"a.asm", "b.asm"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(get("b.asm"), kMerged);
  EXPECT_EQ(get("a.asm"), kSource);
  EXPECT_EQ(dir.names(), (Names{"a.asm", "b.asm"}));
}

// IN IN through a symbolic link works on the file the link names: the backup
// lies beside that file and the link stays a link.
TEST_F(CommandLine, SameNameThroughASymbolicLinkWorksOnTheFileItNames) {
  std::filesystem::create_directory(dir / "src");
  put("src/prog.asm", kSource);
  std::filesystem::create_symlink("src/prog.asm", dir / "link.asm");
  RunResult result = run({"link.asm", "link.asm"});
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.asm"));
  EXPECT_EQ(std::filesystem::read_symlink(dir / "link.asm"), "src/prog.asm");
  EXPECT_EQ(get("src/prog.asm"), kMerged);
  EXPECT_EQ(get("src/PROG.bak"), kSource);
  EXPECT_EQ(dir.names(), (Names{"link.asm", "src"}));
}

// IN IN on a FIFO or a device (named, or through a link) is refused at once,
// and the special file stays what it was.
TEST_F(CommandLine, SameNameOnASpecialFileIsRefusedAndChangesNothing) {
  ASSERT_EQ(mkfifo((dir / "pipe.asm").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/null", dir / "device.asm");
  std::filesystem::create_symlink("pipe.asm", dir / "to-pipe.asm");
  std::vector<std::pair<std::string, std::string>> cases = {
      {"pipe.asm", "pipe.asm"}, {"device.asm", "device.asm"}, {"to-pipe.asm", "./pipe.asm"}};
  Names names = {"device.asm", "pipe.asm", "to-pipe.asm"};
  // A device node of its own in the scratch folder where the test may make one
  // (root); elsewhere the link to /dev/null stands for it.
  if (mknod((dir / "null.dev").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
    cases.push_back({"null.dev", "null.dev"});
    names.insert(names.begin() + 1, "null.dev");  // in sorted order
  }
  for (const auto& [input, output] : cases) {
    SCOPED_TRACE(input);
    RunResult result = run({input, output});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, kBadName + "zorvan: " + input + ": not a regular file\n");
    EXPECT_EQ(dir.names(), names);
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe.asm"));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  }
}

// The file that replaces IN (backup run) or an existing OUT keeps its mode.
TEST_F(CommandLine, ReplacedFilesKeepTheirMode) {
  auto modeOf = [&](const std::string& name) {
    struct stat info {};
    stat((dir / name).c_str(), &info);
    return info.st_mode & 07777;
  };
  put("prog.asm", kSource);
  put("out.asm", "old");
  chmod((dir / "prog.asm").c_str(), 0604);
  chmod((dir / "out.asm").c_str(), 0660);
  EXPECT_EQ(run({"prog.asm", "out.asm"}).status, 0);
  EXPECT_EQ(modeOf("out.asm"), 0660u);
  EXPECT_EQ(run({"prog.asm", "prog.asm"}).status, 0);
  EXPECT_EQ(modeOf("prog.asm"), 0604u);
  EXPECT_EQ(get("out.asm"), kMerged);
  EXPECT_EQ(get("prog.asm"), kMerged);
  // A new OUT gets the mode of a newly created file.
  mode_t mask = umask(022);
  umask(mask);
  EXPECT_EQ(run({"out.asm", "new.asm"}).status, 0);
  EXPECT_EQ(modeOf("new.asm"), 0666u & ~mask);
}

TEST_F(CommandLine, ReplacedFilesKeepTheirOwnerWhereTheProgramMaySetIt) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give the test's files another owner to keep";
  put("prog.asm", kSource);
  put("out.asm", "old");
  for (const char* name : {"prog.asm", "out.asm"}) ASSERT_EQ(chown((dir / name).c_str(), 65534, 65534), 0);
  EXPECT_EQ(run({"prog.asm", "out.asm"}).status, 0);
  EXPECT_EQ(run({"prog.asm", "prog.asm"}).status, 0);
  for (const char* name : {"prog.asm", "out.asm"}) {
    struct stat info {};
    stat((dir / name).c_str(), &info);
    EXPECT_EQ(info.st_uid, 65534u) << name;
    EXPECT_EQ(info.st_gid, 65534u) << name;
  }
}

TEST_F(CommandLine, OutputTheUserMayNotWriteIsNotReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file, so there is no such output to refuse";
  put("prog.asm", kSource);
  put("out.asm", "old");
  chmod((dir / "out.asm").c_str(), 0444);
  RunResult result = run({"prog.asm", "out.asm"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, kBadName + "zorvan: out.asm: Permission denied\n");
  EXPECT_EQ(get("out.asm"), "old");
}

// A small tmpfs for the full-disk cases, mounted where the test may mount one.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& path) : path_(path) {
    std::filesystem::create_directory(path);
    mounted_ = mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

// On a full disk an existing OUT stays as it was, no temporary is left, and an
// endless input stops at the first failed write.
TEST_F(CommandLine, FullDiskLeavesAnExistingOutputAsItWas) {
  SmallDisk disk(dir / "disk");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root and the right to mount)";
  const std::string old(600 * 1024, 'o');
  put("disk/out.asm", old);
  std::string big;
  while (big.size() < 800 * 1024) big += kSource;
  put("prog.asm", big);
  RunResult result = run({"prog.asm", "disk/out.asm"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("Could not write 'disk/out.asm': No space left on device"), std::string::npos)
      << result.err;
  EXPECT_TRUE(get("disk/out.asm") == old);
  EXPECT_EQ(get("prog.asm"), big);
  EXPECT_EQ(ScratchDirectory::namesIn(dir / "disk"), Names{"out.asm"});

  std::uint64_t fed = 0;
  RunOptions endless;
  endless.stdinPipe = true;
  endless.stdinPieces = [&](std::string& piece) {
    piece.assign(64 * 1024, 'x');  // one line that never ends
    fed += piece.size();
    return fed < (1ull << 30);
  };
  RunResult stopped = run({"-", "disk/out.asm"}, endless);
  EXPECT_EQ(stopped.status, 1);
  EXPECT_LT(fed, 64u << 20) << "the run went on reading after the disk was full";
  EXPECT_TRUE(get("disk/out.asm") == old);
  EXPECT_EQ(ScratchDirectory::namesIn(dir / "disk"), Names{"out.asm"});
}

// A signal during a backup run removes this run's backup name (its new file
// has no name while it is written), leaves the input as it was, and ends the
// program with 128 + the signal.
TEST_F(CommandLine, SignalDuringABackupRunPutsEverythingBack) {
  // Whether the process has ended (a zombie that the runner has not reaped).
  auto ended = [](pid_t child) {
    std::string stat = readFile("/proc/" + std::to_string(child) + "/stat");
    std::size_t close = stat.rfind(')');
    return close == std::string::npos || stat.compare(close, 3, ") Z") == 0;
  };
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    // The run must still be going when the test looks: a larger input each
    // time it was over first.
    bool caught = false;
    std::string big;
    RunResult result;
    for (std::size_t size = (32u << 20) / kShrink; !caught && size <= (512u << 20) / kShrink; size *= 4) {
      while (big.size() < size) big += kSource;
      std::filesystem::remove(dir / "PROG.bak");
      put("prog.asm", big);
      RunOptions options;
      options.whileRunning = [&](pid_t child) {
        // Stop the program as soon as its backup exists, look, then signal it.
        while (!caught && !ended(child)) {
          caught = std::filesystem::exists(dir / "PROG.bak");
          if (!caught) usleep(200);
        }
        kill(child, SIGSTOP);
        if (caught) {
          EXPECT_EQ(dir.names(), (Names{"PROG.bak", "prog.asm"})) << "backup and input while the run lasts";
        }
        kill(child, signal);
        kill(child, SIGCONT);
      };
      result = run({"prog.asm", "prog.asm"}, options);
    }
    ASSERT_TRUE(caught) << "the run was always over before its backup was seen";
    EXPECT_EQ(result.status, 128 + signal);
    EXPECT_TRUE(get("prog.asm") == big);
    EXPECT_EQ(dir.names(), Names{"prog.asm"});
  }
}

}  // namespace
}  // namespace zorvan::testing
