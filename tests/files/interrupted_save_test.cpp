// A save killed at any moment (a real SIGKILL, at each step of the commit and at
// random times, many times) leaves, once the next start has finished what the
// journal records, the old pair or the new pair, whole and matching, and no
// temporary or journal behind, neither beside the form nor in the state folder.
// Also the start-up's sweep of dead editors' temporaries.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "kelmet/files/form_files.h"
#include "kelmet/files/save_journal.h"
#include "kelmet/files/save_owner.h"
#include "tests/files/save_kill_fixture.h"

namespace kelmet::testing {
namespace {

constexpr FormLayout kLayouts[] = {FormLayout::renamed, FormLayout::hardLinked, FormLayout::lockedFolder};

TEST_F(InterruptedSaveTest, KilledAtEachStepOfTheCommitLeavesTheOldOrTheNewPair) {
  const std::vector<FormLine> lines = newFormOf(4000);
  // From the journal on, the new pair wins.
  const std::pair<SaveStep, const char*> steps[] = {
      {SaveStep::newFilesOnDisk, "old"},   {SaveStep::journalWritten, "new"}, {SaveStep::textInPlace, "new"},
      {SaveStep::attributesInPlace, "new"}, {SaveStep::journalRemoved, "new"},
  };
  for (const FormLayout which : kLayouts) {
    for (const auto& [step, expected] : steps) {
      SCOPED_TRACE(std::string(layoutName(which)) + ", killed at step " + std::to_string(static_cast<int>(step)));
      prepare(which);
      saveInChild(lines, step, -1);
      EXPECT_EQ(pairAfterRecovery(lines), expected);
    }
  }
}

TEST_F(InterruptedSaveTest, KilledAtRandomMomentsNeverLeavesAMix) {
  const std::vector<FormLine> lines = newFormOf(1 << 20);
  std::mt19937 random(9);
  int sawOld = 0;
  int sawNew = 0;
  for (int round = 0; round < 60; ++round) {
    const FormLayout which = kLayouts[round % 3];
    SCOPED_TRACE("round " + std::to_string(round) + ", " + layoutName(which));
    prepare(which);
    saveInChild(lines, std::nullopt, static_cast<int>(random() % 50000));
    const std::string seen = pairAfterRecovery(lines);
    ASSERT_TRUE(seen == "old" || seen == "new") << seen;
    (seen == "old" ? sawOld : sawNew) += 1;
  }
  std::printf("interrupted saves: %d left the old pair, %d the new one\n", sawOld, sawNew);
}

// A tag as the editor writes it for a process of this pid and start time.
std::string tagFor(const SaveOwner& owner, const char* boot8) {
  return std::string(boot8) + "-" + std::to_string(owner.pid) + "-" + std::to_string(owner.startTime) + "-0123456789abcdef";
}

TEST_F(InterruptedSaveTest, StartUpSweepsDeadTemporariesAndKeepsLiveOnesAndOthers) {
  prepare(FormLayout::renamed);
  const SaveOwner self = currentSaveOwner();
  const std::string boot8 = std::string(self.bootId).substr(0, 8);
  // A pid that is certainly dead: a child that has ended and been reaped.
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  SaveOwner deadOwner = self;
  deadOwner.pid = dead;
  SaveOwner restarted = self;  // this pid, started at another moment: another process
  restarted.startTime += 1;
  const std::string liveTemp = ".kelmet-" + tagFor(self, boot8.c_str()) + ".tmp";
  const std::vector<std::string> stale = {
      ".kelmet-" + tagFor(deadOwner, boot8.c_str()) + ".tmp",
      ".kelmet-" + tagFor(restarted, boot8.c_str()) + ".tmp",
      ".kelmet-" + tagFor(self, "00000000") + ".tmp",  // an earlier boot
  };
  for (const std::string& name : stale) writeFile(path(name), "x");
  writeFile(path(liveTemp), "x");
  writeFile(path(".kelmet-notes.tmp"), "x");  // not a temporary of the editor
  ASSERT_EQ(mkdir(stateHome->folder().c_str(), 0700), 0);
  writeFile(stateHome->folder() + "/" + stale[0], "x");
  writeFile(stateHome->folder() + "/" + liveTemp, "x");

  EXPECT_EQ(finishInterruptedSave(path("form.txt"), path("form.kmt")).outcome, InterruptedSave::Outcome::none);
  std::vector<std::string> kept = {".kelmet-notes.tmp", liveTemp, "form.kmt", "form.txt"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(listing(), kept);
  EXPECT_EQ(listFolder(stateHome->folder()), std::vector<std::string>{liveTemp});
}

// The editor finishes the journal before it opens the form and says so.
TEST_F(InterruptedSaveTest, TheEditorFinishesItAndTellsTheUser) {
  EditorHarness h;
  h.writeForm(kOldForm);
  const std::vector<FormLine> lines = newFormOf(300);
  // Text replaced, attributes not yet.
  saveInKilledChild(lines, h.textPath, h.attributePath, SaveStep::textInPlace);
  EXPECT_FALSE(h.start());
  EXPECT_EQ(readFile(h.attributePath), formAttributes(lines));
  EXPECT_EQ(h.state.document.lineCount, static_cast<std::int32_t>(lines.size()));
  EXPECT_EQ(h.console.errors, "kelmet: form.txt: a save that was interrupted has been completed\n");
  // On the screen too, in place of the name until the first key.
  EXPECT_EQ(h.console.rowText(1).substr(1, 27), cp866("Прерванная запись завершена"));
}

}  // namespace
}  // namespace kelmet::testing
