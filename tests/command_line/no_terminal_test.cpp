// The editor without a terminal: when the standard input or output is none, it
// ends at once with one line saying which, status 1, and writes nothing else
// anywhere; the command-line tasks work as ever.
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/command_line/kelmet_runner.h"

namespace kelmet::testing {
namespace {

TEST(NoTerminal, TheEditorRefusesBeforeWritingAnything) {
  ScratchDirectory dir;
  copySample(dir, "form");
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string terminal = ttyname(slave);
  struct {
    const char* name;
    std::string stdinFile;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"input from /dev/null", "/dev/null", {"form.txt"}, "kelmet: the standard input is not a terminal\n"},
      {"input from a file", dir / "form.txt", {"form.txt"}, "kelmet: the standard input is not a terminal\n"},
      {"output into a pipe", terminal, {"form.txt"}, "kelmet: the standard output is not a terminal\n"},
      {"no form named either", "/dev/null", {}, "kelmet: the standard input is not a terminal\n"},
  };
  for (const auto& c : cases) {
    RunOptions options;
    options.stdinFile = c.stdinFile;
    const RunResult result = runKelmet(dir, c.args, options);
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_EQ(result.out, "") << c.name;
    EXPECT_EQ(result.err, c.message) << c.name;
  }
  // Nothing reached the terminal either, and the form is as it was.
  pollfd written{master, POLLIN, 0};
  EXPECT_EQ(poll(&written, 1, 50), 0);
  EXPECT_EQ(readFile(dir / "form.txt"), readFile(kSampleText));
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"form.kmt", "form.txt"}));
  close(master);
  close(slave);

  const RunResult text = runKelmet(dir, {"--text", "form.txt"});
  EXPECT_EQ(text.status, 0);
  EXPECT_NE(text.out.find("Фамилия:"), std::string::npos);
}

}  // namespace
}  // namespace kelmet::testing
