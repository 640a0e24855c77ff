// Where the emergency dump goes and that it is never lost or mixed: the current
// folder, else the form's folder, else the home folder, with one line saying
// where (or that it went nowhere); two editors hung up at once in one folder each
// leave a whole pair of their own.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "kelmet/files/emergency.h"
#include "tests/files/files_fixture.h"
#include "tests/support/scripted_console.h"

namespace kelmet::testing {
namespace {

const std::vector<FormLine> kFormA = {{"Name:____", "333330000", 0}, {"Total", "22222", 2}};
const std::vector<FormLine> kFormB = {{"bbbbbbbbbbbbbbbbbbbb", "11111111111111111111", 1}};

// Hangs an editor up on `lines` (its form named formName) in the current folder;
// what it left on the error stream.
std::string hangUpOn(const std::vector<FormLine>& lines, const std::string& formName) {
  EditorState state;
  ScriptedConsole console;
  state.session.console = &console;
  installEmergencyExits(state);
  state.session.textFileName = formName;
  buildForm(state, lines);
  state.document.modified = true;
  try {
    hangUp(state, SIGHUP);
  } catch (const ProgramEnded&) {
  }
  return console.errors;
}

std::string dumpLine(const std::string& folder) {
  return "kelmet: the unsaved form was written to " + folder + "/KMT1.ABR and " + folder +
         "/KMT2.ABR; to reopen it: kelmet " + folder + "/KMT1.ABR\n";
}

class Dump : public FilesTest {};

struct FallbackCase {
  const char* name;
  bool hereWritable, formFolderWritable, homeWritable;
  const char* expected;  // the folder that holds the dump: "here", "forms", "home", or "" for none
};

TEST_F(Dump, GoesToTheFirstFolderThatCanTakeItAndSaysWhere) {
  const FallbackCase cases[] = {
      {"the current folder", true, true, true, "here"},
      {"the form's folder", false, true, true, "forms"},
      {"the home folder", false, false, true, "home"},
      {"nowhere", false, false, false, ""},
  };
  const bool root = geteuid() == 0;
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);  // nobody must reach the folders
  for (const FallbackCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* folder : {"here", "forms", "home"}) {
      std::filesystem::remove_all(path(folder));
      ASSERT_EQ(mkdir(path(folder).c_str(), 0755), 0);
    }
    // Root writes anywhere: the editor runs as nobody, whose folders are the
    // writable ones.
    auto prepare = [&](const char* folder, bool writable) {
      if (root) return writable ? chown(path(folder).c_str(), 65534, 65534) == 0 : true;
      return chmod(path(folder).c_str(), writable ? 0755 : 0555) == 0;
    };
    ASSERT_TRUE(prepare("here", c.hereWritable) && prepare("forms", c.formFolderWritable) &&
                prepare("home", c.homeWritable));
    const std::string result = inChild([&]() -> std::string {
      if (root && (setgid(65534) != 0 || setuid(65534) != 0)) return "SKIP";
      if (chdir(path("here").c_str()) != 0 || setenv("HOME", path("home").c_str(), 1) != 0) return "set-up failed";
      const std::string errors = hangUpOn(kFormA, path("forms") + "/form.txt");
      const std::string expected = *c.expected == '\0'
                                       ? "kelmet: the unsaved form could not be written anywhere: its changes are lost\n"
                                       : dumpLine(path(c.expected));
      if (errors != expected) return "error stream: " + errors;
      for (const char* folder : {"here", "forms", "home"}) {
        const bool holds = std::filesystem::exists(path(folder) + "/KMT1.ABR");
        if (holds != (std::string(folder) == c.expected)) return std::string("wrong dump in ") + folder;
      }
      if (*c.expected != '\0' && (readFile(path(c.expected) + "/KMT1.ABR") != formText(kFormA) ||
                                  readFile(path(c.expected) + "/KMT2.ABR") != formAttributes(kFormA)))
        return "the dump is not the form";
      return "";
    });
    if (result == "SKIP") GTEST_SKIP() << "cannot become nobody";
    EXPECT_EQ(result, "");
    for (const char* folder : {"here", "forms", "home"}) chmod(path(folder).c_str(), 0755);
  }
}

// The command in the line can be pasted into a shell as it stands: a folder with
// a blank or a quote in its name is quoted.
TEST_F(Dump, TheCommandThatReopensItQuotesWhatTheShellWouldSplit) {
  const std::string folder = path("my 'forms'");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string result = inChild([&]() -> std::string {
    if (chdir(folder.c_str()) != 0) return "set-up failed";
    const std::string errors = hangUpOn(kFormA, "form.txt");
    const std::string expected = "kelmet: the unsaved form was written to " + folder + "/KMT1.ABR and " + folder +
                                 "/KMT2.ABR; to reopen it: kelmet '" + dir + "/my '\\''forms'\\''/KMT1.ABR'\n";
    return errors == expected ? "" : "error stream: " + errors;
  });
  EXPECT_EQ(result, "");
}

// The older pair goes to the first number free for both halves: half of a
// numbered pair left beside it (the other half deleted by hand, say) is neither
// replaced nor given a partner that is not its own.
TEST_F(Dump, AnOlderPairIsNeverJoinedToHalfANumberedPair) {
  for (const char* orphan : {"KMT2-1.ABR", "KMT1-1.ABR"}) {
    SCOPED_TRACE(orphan);
    std::filesystem::remove_all(path("here"));
    ASSERT_EQ(mkdir(path("here").c_str(), 0755), 0);
    writeFile(path("here/KMT1.ABR"), formText(kFormB));
    writeFile(path("here/KMT2.ABR"), formAttributes(kFormB));
    writeFile(path("here/") + orphan, "half of an older pair");
    const std::string result = inChild([&]() -> std::string {
      if (chdir(path("here").c_str()) != 0) return "chdir failed";
      hangUpOn(kFormA, "form.txt");
      return "";
    });
    ASSERT_EQ(result, "");
    std::vector<std::string> expected = {"KMT1-2.ABR", "KMT1.ABR", orphan, "KMT2-2.ABR", "KMT2.ABR"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listFolder(path("here")), expected);
    EXPECT_EQ(readFile(path("here/") + orphan), "half of an older pair");
    EXPECT_EQ(readFile(path("here/KMT1-2.ABR")), formText(kFormB));
    EXPECT_EQ(readFile(path("here/KMT2-2.ABR")), formAttributes(kFormB));
    EXPECT_EQ(readFile(path("here/KMT1.ABR")), formText(kFormA));
    EXPECT_EQ(readFile(path("here/KMT2.ABR")), formAttributes(kFormA));
  }
}

// Two editors in one folder, hung up at the same moment, many times: every pair
// left is whole and one editor's own, and both editors' pairs are there.
TEST_F(Dump, TwoEditorsHungUpAtOnceEachLeaveTheirOwnPair) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::filesystem::remove_all(path("here"));
    ASSERT_EQ(mkdir(path("here").c_str(), 0755), 0);
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::fflush(nullptr);
    pid_t editors[2];
    for (int e = 0; e < 2; ++e) {
      editors[e] = fork();
      ASSERT_GE(editors[e], 0);
      if (editors[e] == 0) {
        close(go[1]);
        char byte;
        if (chdir(path("here").c_str()) != 0 || read(go[0], &byte, 1) != 0) _exit(2);
        hangUpOn(e == 0 ? kFormA : kFormB, "form.txt");
        _exit(0);
      }
    }
    close(go[0]);
    close(go[1]);  // both start now
    for (const pid_t pid : editors) waitpid(pid, nullptr, 0);

    int pairsOfA = 0;
    int pairsOfB = 0;
    for (const std::string& name : listFolder(path("here"))) {
      if (name.rfind("KMT1", 0) != 0) {
        ASSERT_EQ(name.rfind("KMT2", 0), 0u) << "left behind: " << name;
        continue;
      }
      const std::string partner = "KMT2" + name.substr(4);
      const auto text = readFile(path("here/" + name));
      const auto attributes = readFile(path("here/" + partner));
      if (text == formText(kFormA) && attributes == formAttributes(kFormA)) ++pairsOfA;
      else if (text == formText(kFormB) && attributes == formAttributes(kFormB)) ++pairsOfB;
      else ADD_FAILURE() << name << " and " << partner << " are not one editor's pair";
    }
    EXPECT_EQ(pairsOfA, 1);
    EXPECT_EQ(pairsOfB, 1);
    EXPECT_EQ(listFolder(path("here")).size(), 4u);
  }
}

}  // namespace
}  // namespace kelmet::testing
