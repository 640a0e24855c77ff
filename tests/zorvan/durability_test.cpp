// What a merge run puts on the disk and when: the system calls of real runs,
// recorded with strace, show that a new OUT is linked into place without a
// flush while a replaced OUT (and IN in `IN IN`) is flushed before its rename
// and its folder after it; and a signal at any moment of a backup run, the
// commit included, ends with an exit status that tells what the files hold.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <sstream>

#include "tests/zorvan/merge_streams.h"
#include "tests/zorvan/program_runner.h"

namespace zorvan::testing {
namespace {

using Names = std::vector<std::string>;

const std::string kSource = "start:  push    bp\r\n        push    si\r\n        push    di\r\n        ret\r\n";
const std::string kMerged = "start:  push    bp\r\n        push    si di\r\n        ret\r\n";

// The strace program where it is installed, empty where not.
std::string stracePath() {
  for (const char* place : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"})
    if (access(place, X_OK) == 0) return place;
  return {};
}

// The flushes, renames and links of a traced run (strace -y, which names the
// file behind each descriptor) in their order, as "flush NAME",
// "rename FROM -> TO" and "link FROM -> TO", and the starts of writing to the
// disk ahead of a flush as "writeback NAME". Names are relative to `folder`,
// a folder's with a "/" after it; the run's unnamed new file is NEW and its
// temporary name (".zorvan-" and six characters) TEMP.
std::vector<std::string> durableSteps(const std::string& log, const std::string& folder) {
  // A path as the steps show it.
  auto shown = [&](std::string path) {
    if (path.rfind(folder + "/", 0) == 0) path.erase(0, folder.size() + 1);
    else if (path == folder) path = ".";
    const std::size_t slash = path.rfind('/');
    const std::size_t last = slash == std::string::npos ? 0 : slash + 1;
    if (path.compare(last, 1, "#") == 0) return std::string("NEW");
    const std::size_t temporary = path.find(".zorvan-", last);
    if (temporary != std::string::npos) path.replace(temporary, 14, "TEMP");
    if (std::filesystem::is_directory(folder + "/" + path)) path += "/";
    return path;
  };
  // The file behind a descriptor argument "N</path>" (empty for another argument).
  auto described = [](const std::string& argument) {
    const std::size_t open = argument.find("</"), close = argument.rfind('>');
    if (open == std::string::npos || close == std::string::npos || close < open) return std::string();
    return argument.substr(open + 1, close - open - 1);
  };
  auto unquoted = [](const std::string& argument) {
    return argument.size() >= 2 && argument.front() == '"' ? argument.substr(1, argument.size() - 2) : std::string();
  };
  std::map<long, std::string> files;  // descriptor -> path, from the opens
  // A (folder descriptor, name) pair of arguments as one path.
  auto joined = [&](const std::string& at, const std::string& name) {
    const std::string prefix = "/proc/self/fd/";
    if (name.rfind(prefix, 0) == 0) return files[std::strtol(name.c_str() + prefix.size(), nullptr, 10)];
    if (!name.empty() && name[0] == '/') return name;
    const std::string base = described(at);
    return base.empty() ? folder + "/" + name : base + "/" + name;
  };
  std::vector<std::string> steps;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    // "[PID ]NAME(ARGUMENTS)[padding] = RESULT[ ERROR (TEXT)]"
    const std::size_t at = line.find_first_not_of("0123456789 ");
    const std::size_t open = line.find('(', at);
    const std::size_t equals = line.rfind(" = ");
    const std::size_t close = equals == std::string::npos ? equals : line.rfind(')', equals);
    if (at == std::string::npos || open == std::string::npos || close == std::string::npos || close < open)
      continue;
    const std::string name = line.substr(at, open - at);
    const std::string result = line.substr(equals + 3);
    if (std::strtol(result.c_str(), nullptr, 10) < 0) continue;
    std::vector<std::string> arguments;
    const std::string all = line.substr(open + 1, close - open - 1);
    for (std::size_t from = 0;;) {
      const std::size_t comma = all.find(", ", from);
      arguments.push_back(all.substr(from, comma - from));
      if (comma == std::string::npos) break;
      from = comma + 2;
    }
    if (name == "openat") {
      files[std::strtol(result.c_str(), nullptr, 10)] = described(result);
    } else if (name == "fsync" || name == "fdatasync") {
      steps.push_back("flush " + shown(described(arguments[0])));
    } else if (name == "sync_file_range") {
      steps.push_back("writeback " + shown(described(arguments[0])));
    } else if (name == "sync" || name == "syncfs") {
      steps.push_back("flush everything (" + name + ")");
    } else if ((name.rfind("renameat", 0) == 0 || name == "linkat") && arguments.size() >= 4) {
      steps.push_back((name[0] == 'r' ? "rename " : "link ") + shown(joined(arguments[0], unquoted(arguments[1]))) +
                      " -> " + shown(joined(arguments[2], unquoted(arguments[3]))));
    }
  }
  return steps;
}

// A source of about `bytes` bytes (a sixteenth in a sanitizer build) and its
// merged text.
std::pair<std::string, std::string> bigSource(std::size_t bytes) {
  std::string big;
  while (big.size() < bytes / kShrink) big += kSource;
  std::uint64_t lines = 0;
  std::string merged = referenceMerge(big, lines);
  return {big, merged};
}

class Durability : public ::testing::Test {
 protected:
  void put(const std::string& name, const std::string& bytes) { writeFile(dir / name, bytes); }
  std::string get(const std::string& name) { return readFile(dir / name); }

  // Runs zorvan under strace and returns its durable steps.
  // `strace` options go before the program (a fault to inject, for instance).
  std::vector<std::string> traced(const std::vector<std::string>& args, const std::vector<std::string>& strace = {}) {
    const std::string log = dir / "strace.log";
    RunOptions options;
    options.program = strace_;
    // The leak checker of a sanitizer build cannot run under strace.
    std::vector<std::string> all = {"-f", "-qq", "-y", "-E", "ASAN_OPTIONS=detect_leaks=0", "-o", log, "-e",
                                    "trace=openat,fsync,fdatasync,sync,syncfs,sync_file_range,rename,"
                                    "renameat,renameat2,link,linkat"};
    all.insert(all.end(), strace.begin(), strace.end());
    all.push_back(kZorvanProgram);
    all.push_back("-q");
    all.insert(all.end(), args.begin(), args.end());
    RunResult result = runProgram(dir.path(), all, options);
    EXPECT_EQ(result.status, 0) << result.err;
    std::string text = readFile(log);
    std::filesystem::remove(log);
    return durableSteps(text, std::filesystem::canonical(dir.path()).string());
  }

  void SetUp() override {
    strace_ = stracePath();
    if (strace_.empty()) GTEST_SKIP() << "strace is not installed (scripts/install-deps.sh installs it)";
    std::filesystem::create_directory(dir / "sub");
    put("prog.asm", kSource);
  }

  ScratchDirectory dir;
  std::string strace_;
};

TEST_F(Durability, ANewOutputIsLinkedIntoPlaceWithoutAFlush) {
  EXPECT_EQ(traced({"prog.asm", "sub/out.asm"}), Names{"link NEW -> sub/out.asm"});
  EXPECT_EQ(get("sub/out.asm"), kMerged);
}

// A file that took OUT's name while the run lasted (the link that keeps a new
// name new fails as if one had) is flushed and replaced as an existing one.
TEST_F(Durability, AnOutputMadeDuringTheRunIsReplacedAsAnExistingOne) {
  EXPECT_EQ(traced({"prog.asm", "sub/out.asm"}, {"-e", "inject=linkat:error=EEXIST:when=1"}),
            (Names{"flush NEW", "link NEW -> sub/TEMP", "rename sub/TEMP -> sub/out.asm", "flush sub/"}));
  EXPECT_EQ(get("sub/out.asm"), kMerged);
  EXPECT_EQ(ScratchDirectory::namesIn(dir / "sub"), Names{"out.asm"});
}

TEST_F(Durability, AReplacedOutputIsFlushedBeforeItsRenameAndItsFolderAfter) {
  put("sub/out.asm", "old text");
  EXPECT_EQ(traced({"prog.asm", "sub/out.asm"}),
            (Names{"flush NEW", "link NEW -> sub/TEMP", "rename sub/TEMP -> sub/out.asm", "flush sub/"}));
  EXPECT_EQ(get("sub/out.asm"), kMerged);
}

// A large file that replaces another has the disk start writing it while the
// pass goes on, so that its final flush has little left to wait for; the
// result stays whole.
TEST_F(Durability, ALargeReplacingFileIsWrittenToTheDiskWhileThePassGoesOn) {
  std::string big;
  while (big.size() < (12u << 20) / kShrink) big += kSource;
  put("prog.asm", big);
  put("sub/out.asm", "old text");
  std::vector<std::string> steps = traced({"prog.asm", "sub/out.asm"});
  std::uint64_t lines = 0;
  EXPECT_TRUE(get("sub/out.asm") == referenceMerge(big, lines));
  ASSERT_GE(steps.size(), 4u);
  const Names last(steps.end() - 4, steps.end());
  EXPECT_EQ(last, (Names{"flush NEW", "link NEW -> sub/TEMP", "rename sub/TEMP -> sub/out.asm", "flush sub/"}));
  const Names early(steps.begin(), steps.end() - 4);
  if (kShrink == 1) {
    EXPECT_FALSE(early.empty()) << "no writing started ahead of the flush";
  }
  for (const std::string& step : early) EXPECT_EQ(step, "writeback NEW");
}

// The backup is a second name of the input, made lasting before the merged
// text takes the input's name, so that no crash leaves the original with no name.
TEST_F(Durability, ABackupRunFlushesTheBackupNameTheNewTextAndTheFolder) {
  put("sub/prog.asm", kSource);
  EXPECT_EQ(traced({"sub/prog.asm", "sub/prog.asm"}),
            (Names{"link sub/prog.asm -> sub/PROG.bak", "flush sub/", "flush NEW", "link NEW -> sub/TEMP",
                   "rename sub/TEMP -> sub/prog.asm", "flush sub/"}));
  EXPECT_EQ(get("sub/prog.asm"), kMerged);
  EXPECT_EQ(get("sub/PROG.bak"), kSource);
}

// A signal sent at a random moment of a backup run, a hundred times: the run
// either ended before its result was in place, and then the input is as it
// was and nothing else is left (status 128 + the signal, or the signal itself
// when it came before the program could catch it), or its result is in place
// with the backup beside it, and then the status is 0. The moments spread over
// the whole run, the final flush and rename included.
TEST(SignalAtARandomMoment, TheExitStatusAlwaysTellsWhatIsOnTheDisk) {
  ScratchDirectory dir;
  const auto [big, merged] = bigSource(1u << 20);

  // How long one undisturbed run takes, to spread the signals over it.
  auto timedRun = [&] {
    writeFile(dir / "prog.asm", big);
    std::filesystem::remove(dir / "PROG.bak");
    const auto start = std::chrono::steady_clock::now();
    RunResult result = runProgram(dir.path(), {"-q", "prog.asm", "prog.asm"});
    EXPECT_EQ(result.status, 0);
    return std::chrono::steady_clock::now() - start;
  };
  auto longest = timedRun();
  for (int i = 0; i < 2; ++i) longest = std::max(longest, timedRun());
  const long spread = std::max<long>(
      200, static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(longest).count() * 6 / 5));

  std::mt19937 random(20261220);
  std::uniform_int_distribution<long> moment(0, spread);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  int finished = 0, undone = 0, beforeHandler = 0;
  for (int run = 0; run < 100; ++run) {
    const int signal = signals[run % 3];
    const long delay = moment(random);
    SCOPED_TRACE("run " + std::to_string(run) + ", signal " + std::to_string(signal) + " after " +
                 std::to_string(delay) + " us");
    writeFile(dir / "prog.asm", big);
    std::filesystem::remove(dir / "PROG.bak");
    RunOptions options;
    options.whileRunning = [&](pid_t child) {
      usleep(static_cast<useconds_t>(delay));
      kill(child, signal);
    };
    RunResult result = runProgram(dir.path(), {"-q", "prog.asm", "prog.asm"}, options);
    if (result.status == 0) {
      ++finished;
      EXPECT_EQ(dir.names(), (Names{"PROG.bak", "prog.asm"}));
      EXPECT_TRUE(readFile(dir / "prog.asm") == merged);
      EXPECT_TRUE(readFile(dir / "PROG.bak") == big);
    } else {
      if (result.status == 128 + signal) ++undone;
      else if (result.signal == signal) ++beforeHandler;
      else ADD_FAILURE() << "status " << result.status << ", signal " << result.signal << ": " << result.err;
      EXPECT_EQ(dir.names(), Names{"prog.asm"});
      EXPECT_TRUE(readFile(dir / "prog.asm") == big);
    }
  }
  std::cout << "100 signalled backup runs: " << finished << " completed (status 0), " << undone
            << " put back (128 + signal), " << beforeHandler << " ended before the program caught signals\n";
}

// SIGKILL, which no program can catch, at a random moment of a run, sixty
// times: of a new OUT, of an OUT replaced and of IN IN. The new file has no
// name while it is written, so a run leaves a temporary behind only when the
// kill falls into the instant between the file's naming and its rename over
// the old one (a few runs at most), and the next run in the folder removes
// it. Every OUT is the old one (or missing, when new) or the whole result, and
// IN keeps its text (with the backup beside it, which a killed backup run may
// leave).
TEST(KilledAtARandomMoment, NoRunLeavesATemporaryBehind) {
  ScratchDirectory dir;
  const auto [big, merged] = bigSource(2u << 20);
  writeFile(dir / "prog.asm", big);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(runProgram(dir.path(), {"-q", "prog.asm", "new.asm"}).status, 0);
  const long spread = std::max<long>(
      200, static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count()));
  std::filesystem::remove(dir / "new.asm");
  std::mt19937 random(20261221);
  std::uniform_int_distribution<long> moment(0, spread);
  int killed = 0, leftBehind = 0;
  for (int run = 0; run < 60; ++run) {
    const int kind = run % 3;  // 0: a new OUT, 1: OUT replaced, 2: IN IN
    const long delay = moment(random);
    SCOPED_TRACE("run " + std::to_string(run) + ", kind " + std::to_string(kind) + ", killed after " +
                 std::to_string(delay) + " us");
    std::filesystem::remove(dir / "out.asm");
    std::filesystem::remove(dir / "PROG.bak");
    writeFile(dir / "prog.asm", big);
    if (kind == 1) writeFile(dir / "out.asm", "old");
    RunOptions options;
    options.whileRunning = [&](pid_t child) {
      usleep(static_cast<useconds_t>(delay));
      kill(child, SIGKILL);
    };
    const std::vector<std::string> args = {"-q", "prog.asm", kind == 2 ? "prog.asm" : "out.asm"};
    RunResult result = runProgram(dir.path(), args, options);
    killed += result.signal == SIGKILL;
    for (const std::string& name : dir.names()) {
      if (name.rfind(".zorvan-", 0) == 0) ++leftBehind;
      else EXPECT_TRUE(name == "prog.asm" || name == "out.asm" || name == "PROG.bak") << name << " left behind";
    }
    if (kind == 2) {
      const std::string text = readFile(dir / "prog.asm");
      EXPECT_TRUE(text == big || text == merged) << "the input is neither the old nor the merged text";
      if (text == merged) {
        EXPECT_TRUE(readFile(dir / "PROG.bak") == big);
      }
    } else {
      EXPECT_TRUE(readFile(dir / "prog.asm") == big);
      if (std::filesystem::exists(dir / "out.asm")) {
        const std::string out = readFile(dir / "out.asm");
        EXPECT_TRUE(out == merged || (kind == 1 && out == "old")) << "OUT is neither the old nor the whole result";
      }
    }
  }
  EXPECT_LE(leftBehind, 6) << "temporaries left behind";
  // An undisturbed run that replaces a file removes what the killed ones left.
  std::filesystem::remove(dir / "PROG.bak");
  writeFile(dir / "out.asm", "old");
  EXPECT_EQ(runProgram(dir.path(), {"-q", "prog.asm", "out.asm"}).status, 0);
  EXPECT_EQ(dir.names(), (Names{"out.asm", "prog.asm"}));
  std::cout << "60 runs killed at random moments: " << killed << " ended by SIGKILL, " << 60 - killed
            << " done first; a temporary seen after " << leftBehind << " of them\n";
}

}  // namespace
}  // namespace zorvan::testing
