// A folder on the output's path swapped, again and again while runs go on, for
// a link that another user planted in a shared sticky folder, pointing into a
// third user's folder: a run that meets the link refuses it, and a run that
// reached the real folder does everything there, so no write ever lands in
// the third user's folder, whatever moment the swap falls on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "tests/zorvan/merge_streams.h"
#include "tests/zorvan/program_runner.h"

namespace zorvan::testing {
namespace {

using Names = std::vector<std::string>;

constexpr uid_t kPlanter = 64001;  // owns the planted link
constexpr uid_t kVictim = 64002;   // owns the folder it points to

const std::string kSource = "        push    si\r\n        push    di\r\n        ret\r\n";

TEST(FolderSwap, NoWriteLandsOutsideTheFolderARunReached) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a planted link and a folder to other users";
  std::cout << "[ info     ] fs.protected_symlinks is "
            << readFile("/proc/sys/fs/protected_symlinks").substr(0, 1)
            << " (the kernel's own rule; zorvan applies the rule itself either way)\n";
  ScratchDirectory dir;
  // shared/ is sticky and world-writable, as /tmp is; shared/work the real
  // folder, shared/planted the other user's link to victim/.
  const std::string shared = dir / "shared", victim = dir / "victim";
  std::filesystem::create_directories(shared + "/work");
  std::filesystem::create_directory(victim);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(chmod((shared + "/work").c_str(), 0777), 0);
  writeFile(victim + "/out.asm", "the victim's out.asm");
  writeFile(victim + "/prog.asm", "the victim's prog.asm");
  ASSERT_EQ(chown(victim.c_str(), kVictim, kVictim), 0);
  ASSERT_EQ(symlink(victim.c_str(), (shared + "/planted").c_str()), 0);
  ASSERT_EQ(lchown((shared + "/planted").c_str(), kPlanter, kPlanter), 0);
  writeFile(dir / "in.asm", kSource);
  // The real folder, whichever name it has at the moment.
  const int work = open((shared + "/work").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(work, 0);

  // The swapping is a process of its own, so that the runs (each a fork of
  // this process) start from a process of one thread.
  const pid_t swapper = fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    // A swap every few dozen microseconds, far more often than a run lasts,
    // so that they fall on every moment of one.
    for (;;) {
      renameat2(AT_FDCWD, (shared + "/work").c_str(), AT_FDCWD, (shared + "/planted").c_str(), RENAME_EXCHANGE);
      usleep(20);
    }
  }
  // Ended however the test ends.
  struct Stopper {
    pid_t pid;
    void stop() {
      if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
      pid = 0;
    }
    ~Stopper() { stop(); }
  } stopper{swapper};
  int succeeded = 0, refused = 0;
  const int runs = static_cast<int>(200 / kShrink);
  for (int run = 0; run < runs; ++run) {
    const bool itself = run % 2 == 1;  // IN IN on the swapped path, or IN OUT into it
    SCOPED_TRACE("run " + std::to_string(run));
    if (itself) {
      unlinkat(work, "PROG.bak", 0);
      const int fd = openat(work, "prog.asm", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ASSERT_EQ(write(fd, kSource.data(), kSource.size()), static_cast<ssize_t>(kSource.size()));
      close(fd);
    }
    const std::vector<std::string> args = itself ? Names{"-q", "shared/work/prog.asm", "shared/work/prog.asm"}
                                                 : Names{"-q", "in.asm", "shared/work/out.asm"};
    const RunResult result = runProgram(dir.path(), args);
    if (result.status == 0) {
      ++succeeded;
    } else {
      ++refused;
      EXPECT_NE(result.err.find("belongs to another user (not followed)"), std::string::npos) << result.err;
    }
    ASSERT_EQ(ScratchDirectory::namesIn(victim), (Names{"out.asm", "prog.asm"})) << "a write landed outside";
    ASSERT_EQ(readFile(victim + "/out.asm"), "the victim's out.asm");
    ASSERT_EQ(readFile(victim + "/prog.asm"), "the victim's prog.asm");
  }
  stopper.stop();
  // Nothing of the runs' is left in the real folder either.
  std::string real = std::filesystem::is_symlink(shared + "/work") ? shared + "/planted" : shared + "/work";
  for (const std::string& name : ScratchDirectory::namesIn(real))
    EXPECT_TRUE(name == "out.asm" || name == "prog.asm" || name == "PROG.bak") << name << " left behind";
  close(work);
  std::cout << "[ info     ] " << runs << " runs while the folder was swapped again and again: " << succeeded
            << " wrote into the real folder, " << refused << " refused the planted link\n";
  EXPECT_GT(succeeded, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace zorvan::testing
