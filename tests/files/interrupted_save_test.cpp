// A save killed at any moment (a real SIGKILL, at each step of the commit and at
// random times, many times) leaves, once the next start has finished what the
// journal records, the old pair or the new pair, whole and matching, and no
// temporary or journal behind. Also the start-up's sweep of dead processes'
// temporaries and the journals it must not trust.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "kelmet/files/form_files.h"
#include "kelmet/files/save_journal.h"
#include "tests/files/files_fixture.h"

namespace kelmet::testing {
namespace {

const std::vector<FormLine> kOld = {{"Name:__", "3330000", 0}, {"Total", "22222", 2}};

// A new form of about `bytes` bytes whose attributes differ from the old one's
// everywhere, so that a mixed pair cannot pass for either.
std::vector<FormLine> newForm(std::size_t bytes) {
  std::vector<FormLine> lines;
  for (std::size_t size = 0; size < bytes; size += 52)
    lines.push_back({std::string(20, 'n') + std::string(30, '_'), std::string(20, '2') + std::string(30, '1'), 0});
  return lines;
}

int stepToDie = 0;
void dieAtStep(int step) {
  if (step == stepToDie) raise(SIGKILL);
}

class InterruptedSave : public FilesTest {
 protected:
  void writeOld() {
    writeFile(path("form.txt"), formText(kOld));
    writeFile(path("form.kmt"), formAttributes(kOld));
  }
  // Saves `lines` over the form in a child; the child dies at `step` (0: never on
  // purpose) or when the parent kills it after `delayMicroseconds` (< 0: never).
  void saveInChild(const std::vector<FormLine>& lines, int step, int delayMicroseconds) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      EditorState state;
      buildForm(state, lines);
      state.modified = true;
      stepToDie = step;
      state.saveStepHook = dieAtStep;
      _exit(saveForm(state, path("form.txt"), path("form.kmt")) ? 0 : 1);
    }
    if (delayMicroseconds >= 0) {
      usleep(static_cast<useconds_t>(delayMicroseconds));
      kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
  }
  // What the next start sees once it has finished the journal: "old" or "new",
  // or what is wrong.
  std::string pairAfterRecovery(const std::vector<FormLine>& newLines) {
    finishInterruptedSave(path("form.txt"), path("form.kmt"));
    for (const std::string& name : listing())
      if (name != "form.txt" && name != "form.kmt" && name != "other.txt") return "left behind: " + name;
    const auto text = readFile(path("form.txt"));
    const auto attributes = readFile(path("form.kmt"));
    if (text == formText(kOld) && attributes == formAttributes(kOld)) return "old";
    if (text == formText(newLines) && attributes == formAttributes(newLines)) return "new";
    return "a mixed or torn pair (" + std::to_string(text ? text->size() : 0) + " text bytes, " +
           std::to_string(attributes ? attributes->size() : 0) + " attribute bytes)";
  }
};

struct Layout {
  const char* name;
  bool hardLinked;  // rewritten in place
};

TEST_F(InterruptedSave, KilledAtEachStepOfTheCommitLeavesTheOldOrTheNewPair) {
  const std::vector<FormLine> lines = newForm(4000);
  for (const Layout layout : {Layout{"renamed", false}, Layout{"hard-linked", true}}) {
    // Steps 1 (both new files on disk) to 5 (journal removed): from the journal on
    // the new pair wins.
    const char* expected[] = {"", "old", "new", "new", "new", "new"};
    for (int step = 1; step <= 5; ++step) {
      SCOPED_TRACE(std::string(layout.name) + ", killed at step " + std::to_string(step));
      std::filesystem::remove_all(dir);
      std::filesystem::create_directory(dir);
      writeOld();
      if (layout.hardLinked) {
        ASSERT_EQ(link(path("form.txt").c_str(), path("other.txt").c_str()), 0);
      }
      saveInChild(lines, step, -1);
      EXPECT_EQ(pairAfterRecovery(lines), expected[step]);
      if (layout.hardLinked) {
        EXPECT_EQ(readFile(path("other.txt")), readFile(path("form.txt")));
      }
    }
  }
}

TEST_F(InterruptedSave, KilledAtRandomMomentsNeverLeavesAMix) {
  const std::vector<FormLine> lines = newForm(3 << 20);
  std::mt19937 random(9);
  int sawOld = 0;
  int sawNew = 0;
  for (int round = 0; round < 60; ++round) {
    const bool hardLinked = round % 2 == 1;
    SCOPED_TRACE("round " + std::to_string(round) + (hardLinked ? ", hard-linked" : ""));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
    writeOld();
    if (hardLinked) {
      ASSERT_EQ(link(path("form.txt").c_str(), path("other.txt").c_str()), 0);
    }
    saveInChild(lines, 0, static_cast<int>(random() % 150000));
    const std::string seen = pairAfterRecovery(lines);
    ASSERT_TRUE(seen == "old" || seen == "new") << seen;
    (seen == "old" ? sawOld : sawNew) += 1;
    if (hardLinked) {
      EXPECT_EQ(readFile(path("other.txt")), readFile(path("form.txt")));
    }
  }
  std::printf("interrupted saves: %d left the old pair, %d the new one\n", sawOld, sawNew);
}

TEST_F(InterruptedSave, StartUpSweepsDeadTemporariesAndKeepsLiveOnesAndOthers) {
  writeOld();
  // A pid that is certainly dead: a child that has ended and been reaped.
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const std::string deadTemp = ".kelmet-" + std::to_string(dead) + "-0.tmp";
  const std::string liveTemp = ".kelmet-" + std::to_string(getpid()) + "-0.tmp";
  writeFile(path(deadTemp), "x");
  writeFile(path(liveTemp), "x");
  writeFile(path(".kelmet-notes.tmp"), "x");  // not a temporary of the editor
  EXPECT_EQ(finishInterruptedSave(path("form.txt"), path("form.kmt")), "");
  std::vector<std::string> kept = {".kelmet-notes.tmp", liveTemp, "form.kmt", "form.txt"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(listing(), kept);
}

TEST_F(InterruptedSave, AJournalCutShortChangesNothingAndAForeignOneIsIgnored) {
  writeOld();
  const std::string journal = journalPathFor(path("form.txt"));
  writeFile(journal, "kelmet-journal 1\n99999999\nR 3 ");  // cut short: no file was replaced
  EXPECT_EQ(finishInterruptedSave(path("form.txt"), path("form.kmt")), "");
  EXPECT_FALSE(std::filesystem::exists(journal));
  EXPECT_EQ(readFile(path("form.txt")), formText(kOld));

  // A journal someone else owns is never acted on (root can give one away).
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a file owned by another user";
  writeFile(path("evil"), "evil");
  const std::string target = path("form.txt");
  const std::string temp = path("evil");
  writeFile(journal, "kelmet-journal 1\n99999999\nR 4 " + std::to_string(temp.size()) + ":" + temp + " " +
                         std::to_string(target.size()) + ":" + target + "\nR 4 " + std::to_string(temp.size()) +
                         ":" + temp + " " + std::to_string(target.size()) + ":" + target + "\nend\n");
  ASSERT_EQ(lchown(journal.c_str(), 65534, 65534), 0);
  ASSERT_EQ(lchown(temp.c_str(), 65534, 65534), 0);
  EXPECT_EQ(finishInterruptedSave(path("form.txt"), path("form.kmt")), "");
  EXPECT_EQ(readFile(path("form.txt")), formText(kOld));
}

// The editor finishes the journal before it opens the form and says so.
TEST(InterruptedSaveAtStart, TheEditorFinishesItAndTellsTheUser) {
  EditorHarness h;
  h.writeForm(kOld);
  const std::vector<FormLine> lines = newForm(300);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    EditorState state;
    buildForm(state, lines);
    state.modified = true;
    stepToDie = 3;  // text replaced, attributes not yet
    state.saveStepHook = dieAtStep;
    saveForm(state, h.textPath, h.attributePath);
    _exit(1);
  }
  waitpid(pid, nullptr, 0);
  EXPECT_FALSE(h.start());
  EXPECT_EQ(readFile(h.attributePath), formAttributes(lines));
  EXPECT_EQ(h.state.lineCount, static_cast<std::int32_t>(lines.size()));
  EXPECT_EQ(h.console.errors, "kelmet: form.txt: a save that was interrupted has been completed\n");
  // On the screen too, in place of the name until the first key.
  EXPECT_EQ(h.console.rowText(1).substr(1, 27), cp866("Прерванная запись завершена"));
}

}  // namespace
}  // namespace kelmet::testing
