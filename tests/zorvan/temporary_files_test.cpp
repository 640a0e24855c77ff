// New files before they take their names: a run's named temporary is locked
// for as long as its run lasts, and a sweep removes only the temporaries
// whose runs are gone, never a live run's, nor anything else of a like name;
// a new file made where temporaries of dead runs lie removes them first.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "tests/zorvan/program_runner.h"
#include "zorvan/files.h"
#include "zorvan/held_place.h"
#include "zorvan/temporary_files.h"

namespace zorvan::testing {
namespace {

using Names = std::vector<std::string>;

// A temporary as a run killed outright leaves it: made in a child process
// that then ends without a word.
std::string temporaryOfADeadRun(int folder) {
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  const pid_t child = fork();
  if (child == 0) {
    std::string name;
    const int fd = createNamedTemporary(folder, name);
    if (fd >= 0 && write(fd, "half", 4) == 4) {
      ssize_t ignored = write(ends[1], name.c_str(), name.size());
      (void)ignored;
    }
    _exit(0);
  }
  close(ends[1]);
  char name[64] = {};
  EXPECT_GT(read(ends[0], name, sizeof name - 1), 0);
  close(ends[0]);
  waitpid(child, nullptr, 0);
  return name;
}

TEST(TemporaryFiles, NamesOfTemporaries) {
  EXPECT_TRUE(isTemporaryName(".zorvan-aZ09xY"));
  for (const char* other : {".zorvan-abc", ".zorvan-abcdefg", ".zorvan-abc.de", "zorvan-abcdef", ".zorvan-abc/de"})
    EXPECT_FALSE(isTemporaryName(other)) << other;
}

TEST(TemporaryFiles, ASweepRemovesOnlyTheTemporariesOfDeadRuns) {
  ScratchDirectory dir;
  HeldPlace place;
  std::string why;
  ASSERT_TRUE(place.reach(dir / "x", why)) << why;
  const std::string dead = temporaryOfADeadRun(place.folder());
  ASSERT_TRUE(isTemporaryName(dead)) << dead;
  std::string live;
  const int liveFd = createNamedTemporary(place.folder(), live);
  ASSERT_GE(liveFd, 0);
  // Names like a temporary's that are something else, or not quite one.
  std::filesystem::create_directory(dir / ".zorvan-Folder");
  std::filesystem::create_symlink(dead, dir / ".zorvan-Link00");
  writeFile(dir / ".zorvan-short", "a user's file");
  writeFile(dir / "prog.asm", "source");
  sweepStaleTemporaries(place.folder());
  Names kept = {".zorvan-Folder", ".zorvan-Link00", ".zorvan-short", live, "prog.asm"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(dir.names(), kept);
  close(liveFd);
  // Its run gone, the live one goes at the next sweep.
  sweepStaleTemporaries(place.folder());
  EXPECT_EQ(dir.names(), (Names{".zorvan-Folder", ".zorvan-Link00", ".zorvan-short", "prog.asm"}));
}

// Where no unnamed file can be had, the new file is a named temporary that
// sweeps leave alone while it is written and that takes its target's name
// whole; the temporaries of dead runs in its folder are gone once it is made.
TEST(TemporaryFiles, ANamedReplacementIsLockedUntilItTakesItsName) {
  ScratchDirectory dir;
  writeFile(dir / "out.asm", "old");
  HeldPlace place;
  std::string why;
  ASSERT_TRUE(place.reach(dir / "out.asm", why)) << why;
  const std::string dead = temporaryOfADeadRun(place.folder());
  struct stat old {};
  ASSERT_TRUE(place.leafStatus(old));
  ReplacementFile file;
  ASSERT_TRUE(file.create(place, &old, why, false)) << why;
  const std::string temporary = file.temporaryName();
  ASSERT_TRUE(isTemporaryName(temporary));
  EXPECT_EQ(dir.names(), (Names{temporary, "out.asm"}));
  ASSERT_EQ(write(file.fd(), "new", 3), 3);
  sweepStaleTemporaries(place.folder());
  EXPECT_EQ(dir.names(), (Names{temporary, "out.asm"}));
  ASSERT_TRUE(file.commit(why)) << why;
  EXPECT_EQ(dir.names(), Names{"out.asm"});
  EXPECT_EQ(readFile(dir / "out.asm"), "new");
}

// An unnamed new file shows no name until it is complete, and an abandoned
// one leaves nothing.
TEST(TemporaryFiles, AnUnnamedReplacementShowsNoNameUntilItIsComplete) {
  ScratchDirectory dir;
  HeldPlace place;
  std::string why;
  ASSERT_TRUE(place.reach(dir / "new.asm", why)) << why;
  for (bool kept : {false, true}) {
    ReplacementFile file;
    ASSERT_TRUE(file.create(place, nullptr, why)) << why;
    if (!file.temporaryName().empty()) GTEST_SKIP() << "this file system has no unnamed files (O_TMPFILE)";
    ASSERT_EQ(write(file.fd(), "text", 4), 4);
    EXPECT_EQ(dir.names(), Names{});
    if (kept) {
      ASSERT_TRUE(file.commit(why)) << why;
    } else {
      file.abandon();
    }
    EXPECT_EQ(dir.names(), kept ? Names{"new.asm"} : Names{});
  }
  EXPECT_EQ(readFile(dir / "new.asm"), "text");
}

}  // namespace
}  // namespace zorvan::testing
