// A new form from the command line, against the built program in a real terminal:
// `kelmet NAME` for a name that does not exist yet in an existing folder opens an
// empty form and creates nothing until F2, which creates both files and never
// replaces a file that appeared meanwhile; names that cannot be a form give the
// usage screen and, once the terminal is back, the usage line and the reason.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/command_line/kelmet_runner.h"
#include "tests/support/tmux_pane.h"

namespace kelmet::testing {
namespace {

// The folder's names but the terminal's socket.
std::vector<std::string> namesIn(const ScratchDirectory& dir) {
  std::vector<std::string> names;
  for (const std::string& name : dir.names())
    if (name != "tmux.sock") names.push_back(name);
  return names;
}

std::string run(const std::string& arguments) {
  return shellQuote(kKelmetProgram) + " " + arguments + " 2>err; echo $? > status";
}

TEST(NewForm, NothingIsCreatedUntilF2AndThenBothFiles) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  {
    ScratchDirectory empty;
    TmuxPane pane(empty.path());
    pane.start(run("new.txt"));
    ASSERT_TRUE(pane.waitFor("Esc-"));
    pane.keys("Escape");  // still empty and unmodified
    EXPECT_EQ(pane.waitForFile("status"), "27\n");
    EXPECT_EQ(namesIn(empty), (std::vector<std::string>{"err", "status"}));
  }
  ScratchDirectory dir;
  TmuxPane pane(dir.path());
  pane.start(run("new.txt"));
  ASSERT_TRUE(pane.waitFor("Esc-"));
  pane.text("abc");
  ASSERT_TRUE(pane.waitFor("F2-"));
  EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"err"}));
  pane.keys("F2");
  ASSERT_TRUE(pane.waitFor("new.txt"));
  pane.keys("Escape");
  EXPECT_EQ(pane.waitForFile("status"), "27\n");
  EXPECT_EQ(readFile(dir / "new.txt"), "abc");
  EXPECT_EQ(readFile(dir / "new.kmt"), std::string("\x0C\x00", 2));
}

TEST(NewForm, AFileThatAppearedMeanwhileIsNeverReplaced) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  ScratchDirectory dir;
  TmuxPane pane(dir.path());
  pane.start(run("new.txt"));
  ASSERT_TRUE(pane.waitFor("Esc-"));
  pane.text("abc");
  ASSERT_TRUE(pane.waitFor("F2-"));
  writeFile(dir / "new.txt", "another program's");
  pane.keys("F2");
  ASSERT_TRUE(pane.waitFor("Файл изменён другой программой"));
  pane.keys("F2");  // write anyway: the exclusive create still fails
  ASSERT_TRUE(pane.waitFor("Файл уже существует"));
  pane.keys("Escape");
  ASSERT_TRUE(pane.waitFor("F9-Без записи"));
  pane.keys("F9");
  EXPECT_EQ(pane.waitForFile("status"), "0\n");
  EXPECT_EQ(readFile(dir / "new.txt"), "another program's");
  EXPECT_FALSE(std::filesystem::exists(dir / "new.kmt"));
}

TEST(NewForm, NamesThatCannotBeAFormGiveTheUsageAndTheReason) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  const std::pair<const char*, const char*> cases[] = {
      {"", "kelmet: no form named on the command line"},
      {"nodir/a.txt", "kelmet: nodir/a.txt: No such file or directory"},
      {"folder", "kelmet: folder: Is a directory"},
      {"fifo.txt", "kelmet: fifo.txt: not a regular file"},
  };
  for (const auto& [argument, reason] : cases) {
    SCOPED_TRACE(argument);
    ScratchDirectory dir;
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "fifo.txt").c_str(), 0644), 0);
    TmuxPane pane(dir.path());
    pane.start(run(argument));
    ASSERT_TRUE(pane.waitFor("Usage: KELMET <file_name>"));
    pane.keys("q");
    EXPECT_EQ(pane.waitForFile("status"), std::to_string('q') + "\n");
    EXPECT_EQ(readFile(dir / "err"), std::string("Usage: KELMET <file_name>\n") + reason + "\n");
  }
}

}  // namespace
}  // namespace kelmet::testing
