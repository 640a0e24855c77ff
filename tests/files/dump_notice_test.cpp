// Unsaved work left in an emergency dump is offered back: the dump is recorded in
// the state folder, and opening its form while the dump exists and is newer than
// the form says "Есть аварийная копия: kelmet KMT1.ABR" (the dump's name as it is
// now, numbered when a later dump moved it) on the info line until the first
// key, and the same line on the error stream. A form saved after the dump says
// nothing.
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>

#include "kelmet/io/key_code.h"
#include "kelmet/shell/editor.h"
#include "tests/files/files_fixture.h"
#include "tests/support/scripted_console.h"

namespace kelmet::testing {
namespace {

const std::vector<FormLine> kForm = {{"Name:____", "333330000", 0}};

// One run of the editor on argument in folder, with its own console, until the
// script runs out (nothing) or the program ends (its status).
struct Session {
  ScriptedConsole console;
  EditorState state;
  Session() { state.session.console = &console; }
  std::optional<int> run(const std::string& folder, const std::string& argument, bool resume = false) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    std::optional<int> status;
    try {
      if (resume) mainLoop(state);
      else runKelmet(state, argument);
    } catch (const ProgramEnded& ended) {
      status = ended.status;
    } catch (const ScriptExhausted&) {
    }
    std::filesystem::current_path(previous);
    return status;
  }
};

// An editor on the form types and is hung up: its dump goes to the folder.
void dumpAnEdit(const std::string& folder, const std::string& form) {
  Session s;
  s.console.type("x");
  s.console.hangup(SIGHUP);
  EXPECT_EQ(s.run(folder, form), 128 + SIGHUP);
}

void setOneMinuteAgo(const std::string& file) {
  timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= 60;
  times[1] = times[0];
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

class DumpNotice : public FilesTest {};

TEST_F(DumpNotice, AFormWithANewerDumpSaysSoUntilTheFirstKeyAndOnTheErrorStream) {
  writeFile(path("form.txt"), formText(kForm));
  writeFile(path("form.kmt"), formAttributes(kForm));
  setOneMinuteAgo(path("form.txt"));
  setOneMinuteAgo(path("form.kmt"));
  dumpAnEdit(dir, "form.txt");
  ASSERT_TRUE(std::filesystem::exists(path("KMT1.ABR")));

  const struct {
    const char* what;
    const char* command;
  } cases[] = {{"the dump as it was written", "kelmet KMT1.ABR"},
               {"the dump numbered by a later one", "kelmet KMT1-1.ABR"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.command).find("-1") != std::string::npos) {
      // Another form's dump in the same folder moves the first to KMT1-1.ABR.
      writeFile(path("other.txt"), formText(kForm));
      dumpAnEdit(dir, "other.txt");
    }
    Session s;
    EXPECT_FALSE(s.run(dir, "form.txt"));
    const std::string line = std::string("Есть аварийная копия: ") + c.command;
    EXPECT_EQ(s.console.rowText(1).substr(1, cp866(line).size()), cp866(line));
    EXPECT_EQ(s.console.errors, "kelmet: " + line + "\n");
    s.console.press(keys::kRight);
    EXPECT_FALSE(s.run(dir, "form.txt", true));
    EXPECT_EQ(s.console.rowText(1).substr(1, 8), "form.txt");
  }
  // Seen from another folder, the command names the dump by its full path.
  ASSERT_EQ(mkdir(path("elsewhere").c_str(), 0755), 0);
  Session elsewhere;
  EXPECT_FALSE(elsewhere.run(path("elsewhere"), path("form.txt")));
  EXPECT_EQ(elsewhere.console.errors,
            "kelmet: Есть аварийная копия: kelmet " + path("KMT1-1.ABR") + "\n");

  // Saved after the dump: the form is the newer, nothing is said (but for the
  // help key, where no other notice stands).
  Session saving;
  saving.console.type("y");
  saving.console.press({keys::kEsc, keys::kF2});
  EXPECT_EQ(saving.run(dir, "form.txt"), 0);
  Session after;
  EXPECT_FALSE(after.run(dir, "form.txt"));
  EXPECT_EQ(after.console.errors, "");
  EXPECT_EQ(after.console.rowText(1).substr(1, 11), cp866("F1 - помощь"));
}

// A record whose dump was deleted says nothing and goes.
TEST_F(DumpNotice, ARecordOfADeletedDumpIsDropped) {
  writeFile(path("form.txt"), formText(kForm));
  setOneMinuteAgo(path("form.txt"));
  dumpAnEdit(dir, "form.txt");
  ASSERT_EQ(listFolder(stateHome->folder()).size(), 1u);
  std::filesystem::remove(path("KMT1.ABR"));
  std::filesystem::remove(path("KMT2.ABR"));
  Session s;
  EXPECT_FALSE(s.run(dir, "form.txt"));
  EXPECT_EQ(s.console.errors, "");
  EXPECT_EQ(listFolder(stateHome->folder()), std::vector<std::string>{});
}

}  // namespace
}  // namespace kelmet::testing
