// What the start-up trusts in a journal left by a killed save: its owner must be
// dead for good (a live unrelated process under the same pid, or the same pid in
// an earlier boot, are told apart), its targets must still be what it saw (a form
// another program changed meanwhile keeps that program's work, and the save's
// copy is kept beside it), its record must be whole (cut at any byte, nothing is
// rolled forward), any path survives it, and files planted by another user under
// a save's names neither block a save nor steer the start-up.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "kelmet/files/form_files.h"
#include "kelmet/files/save_journal.h"
#include "kelmet/files/save_owner.h"
#include "tests/files/save_kill_fixture.h"

namespace kelmet::testing {
namespace {

using Outcome = InterruptedSave::Outcome;

// A process that runs for the test's length: a real `sleep`, which shares
// nothing with the editor but may come to hold a dead editor's pid.
class SleepingProcess {
 public:
  SleepingProcess() {
    pid_ = fork();
    if (pid_ == 0) {
      execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~SleepingProcess() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }
  std::uint64_t startTime() const { return processStartTime(pid_); }

 private:
  pid_t pid_ = -1;
};

class JournalTrust : public InterruptedSaveTest {
 protected:
  // The one journal beside the form, after a save killed at step.
  std::string killedSaveJournal(const std::vector<FormLine>& lines, SaveStep step) {
    saveInChild(lines, step, -1);
    const std::vector<std::string> journals = journalsIn(formFolder());
    EXPECT_EQ(journals.size(), 1u);
    return journals.empty() ? "" : formPath(journals[0]);
  }
  static JournalRecord readRecord(const std::string& journal) {
    const std::optional<JournalRecord> record = decodeJournal(readFile(journal).value_or(""));
    EXPECT_TRUE(record);
    return record.value_or(JournalRecord{});
  }
};

TEST_F(JournalTrust, AJournalIsLiveOnlyWhileItsOwnerRunsInThisBoot) {
  const std::vector<FormLine> lines = newFormOf(2000);
  SleepingProcess sleeper;
  ASSERT_GT(sleeper.startTime(), 0u);
  const std::string thisBoot = currentSaveOwner().bootId;
  struct Case {
    const char* what;
    bool sameBoot;
    bool sameStart;
    const char* expected;  // the pair after the start-up
  };
  const Case cases[] = {
      {"the owner's pid, boot and start time match a live process", true, true, "old, journal kept"},
      {"a live process holds the pid, started at another moment", true, false, "new"},
      {"the same pid and start time, but in an earlier boot", false, true, "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prepare(FormLayout::renamed);
    const std::string journal = killedSaveJournal(lines, SaveStep::journalWritten);
    JournalRecord record = readRecord(journal);
    record.owner.pid = sleeper.pid();
    record.owner.startTime = sleeper.startTime() + (c.sameStart ? 0 : 7);
    const std::string boot = c.sameBoot ? thisBoot : "00000000-1111-2222-3333-444444444444";
    std::snprintf(record.owner.bootId, sizeof record.owner.bootId, "%s", boot.c_str());
    writeFile(journal, encodeJournal(record));
    if (std::string(c.expected) == "new") {
      EXPECT_EQ(pairAfterRecovery(lines), "new");
    } else {
      // A live editor's save is left alone: its journal and temporaries stay.
      EXPECT_EQ(recover().outcome, Outcome::none);
      EXPECT_TRUE(std::filesystem::exists(journal));
      EXPECT_EQ(readFile(path("form.txt")), formText(kOldForm));
      EXPECT_EQ(listing().size(), 5u);  // the pair, two temporaries, the journal
      // Nor does it stand in the way of this editor's own save.
      EditorState state;
      buildForm(state, lines);
      state.document.modified = true;
      EXPECT_TRUE(saveForm(state, path("form.txt"), path("form.kmt")));
      EXPECT_TRUE(std::filesystem::exists(journal));
    }
  }
}

// An editor killed in the middle of its save whose parent has not reaped it yet
// is a zombie: kill() and /proc still answer for it, but it writes nothing any
// more. Its journal counts as a dead editor's and is finished at once.
TEST_F(JournalTrust, AJournalOfAZombieEditorIsFinished) {
  const std::vector<FormLine> lines = newFormOf(2000);
  prepare(FormLayout::renamed);
  const std::string journal = killedSaveJournal(lines, SaveStep::textInPlace);
  const pid_t zombie = fork();
  if (zombie == 0) _exit(0);
  // Until it has ended its state in /proc reads Z.
  std::string stat;
  for (int wait = 0; wait < 1000; ++wait) {
    stat = readFile("/proc/" + std::to_string(zombie) + "/stat").value_or("");
    if (stat.find(") Z ") != std::string::npos) break;
    usleep(1000);
  }
  ASSERT_NE(stat.find(") Z "), std::string::npos) << stat;
  JournalRecord record = readRecord(journal);
  record.owner.pid = zombie;
  record.owner.startTime = processStartTime(zombie);
  writeFile(journal, encodeJournal(record));
  EXPECT_EQ(pairAfterRecovery(lines), "new");
  waitpid(zombie, nullptr, 0);
}

// Another program changes the form after the save was killed: its work stays,
// the save's copy is kept under the first free numbered name.
TEST_F(JournalTrust, AFormChangedAfterTheKillKeepsBothVersions) {
  const std::vector<FormLine> lines = newFormOf(2000);
  const std::string otherText = "written by another program\r\nafter the crash";
  const std::string otherAttributes = "\x05\x00";
  struct Case {
    const char* what;
    FormLayout layout;
    SaveStep step;
    bool changeText;  // else the attribute file
    bool inPlace;     // the other program writes into the same file
    bool numberOneTaken;
  };
  const Case cases[] = {
      {"text replaced by a rename before the commit", FormLayout::renamed, SaveStep::journalWritten, true, false, false},
      {"text written in place before the commit", FormLayout::renamed, SaveStep::journalWritten, true, true, false},
      {"attributes replaced after the text was", FormLayout::renamed, SaveStep::textInPlace, false, false, false},
      {"a hard-linked form written in place", FormLayout::hardLinked, SaveStep::journalWritten, true, true, false},
      {"the first numbered name is taken", FormLayout::renamed, SaveStep::journalWritten, true, false, true},
      {"a form in a folder the user may not write", FormLayout::lockedFolder, SaveStep::journalWritten, true, true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prepare(c.layout);
    if (c.numberOneTaken) writeFile(path("form-1.kmt"), "mine");
    saveInChild(lines, c.step, -1);
    const std::string changed = formPath(c.changeText ? "form.txt" : "form.kmt");
    const std::string bytes = c.changeText ? otherText : otherAttributes;
    if (c.inPlace) {
      writeFile(changed, bytes);
    } else {
      writeFile(path("by-other"), bytes);
      ASSERT_EQ(rename(path("by-other").c_str(), changed.c_str()), 0);
    }
    const InterruptedSave seen = recover();
    EXPECT_EQ(seen.outcome, Outcome::keptApart) << seen.line;
    EXPECT_EQ(readFile(changed), bytes);  // the later work is never replaced
    const std::string n = c.numberOneTaken ? "2" : "1";
    // Beside the form, or where its folder takes no new file, in the state folder.
    const std::string keptIn = c.layout == FormLayout::lockedFolder ? stateHome->folder() : dir;
    const bool textWasDone = c.step == SaveStep::textInPlace;
    if (!textWasDone) {
      EXPECT_EQ(readFile(keptIn + "/form-" + n + ".txt"), formText(lines));
      EXPECT_NE(seen.line.find(keptIn + "/form-" + n + ".txt"), std::string::npos) << seen.line;
    }
    EXPECT_EQ(readFile(keptIn + "/form-" + n + ".kmt"), formAttributes(lines));
    EXPECT_TRUE(journalsIn(formFolder()).empty());
    EXPECT_TRUE(journalsIn(stateHome->folder()).empty());
    if (c.layout == FormLayout::hardLinked) {
      EXPECT_EQ(readFile(path("other.txt")), bytes);
    }
  }
}

TEST_F(JournalTrust, TheEditorSaysItKeptBothOnTheErrorStreamAndTheInfoLine) {
  EditorHarness h;
  h.writeForm(kOldForm);
  const std::vector<FormLine> lines = newFormOf(300);
  saveInKilledChild(lines, h.textPath, h.attributePath, SaveStep::journalWritten);
  writeFile(h.textPath, "later work");
  EXPECT_FALSE(h.start());
  EXPECT_EQ(h.console.errors, "kelmet: form.txt: changed by another program after a save was interrupted; the "
                              "interrupted save is kept as " + h.dir + "/form-1.txt and " + h.dir + "/form-1.kmt\n");
  EXPECT_EQ(h.console.rowText(1).substr(1, 29), cp866("Бланк изменён: запись в копии"));
  EXPECT_EQ(readFile(h.textPath), "later work");
  EXPECT_EQ(readFile(h.dir + "/form-1.txt"), formText(lines));
  EXPECT_EQ(readFile(h.dir + "/form-1.kmt"), formAttributes(lines));
}

// A folder name holding a line end (and other bytes a text format would choke
// on) goes through the journal whole: the save killed between its two renames is
// finished, not taken for a journal cut short.
TEST_F(JournalTrust, AnyFolderNameSurvivesTheJournal) {
  const std::vector<FormLine> lines = newFormOf(2000);
  const std::string folder = path("line\nend 5:x \\ end\r");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  writeFile(folder + "/form.txt", formText(kOldForm));
  writeFile(folder + "/form.kmt", formAttributes(kOldForm));
  saveInKilledChild(lines, folder + "/form.txt", folder + "/form.kmt", SaveStep::textInPlace);
  ASSERT_EQ(readFile(folder + "/form.kmt"), formAttributes(kOldForm));  // the mix the journal must mend
  EXPECT_EQ(finishInterruptedSave(folder + "/form.txt", folder + "/form.kmt").outcome, Outcome::completed);
  EXPECT_EQ(readFile(folder + "/form.txt"), formText(lines));
  EXPECT_EQ(readFile(folder + "/form.kmt"), formAttributes(lines));
  EXPECT_EQ(listFolder(folder), (std::vector<std::string>{"form.kmt", "form.txt"}));
}

// The record reads back whatever bytes its paths hold; bytes that are not a
// record it makes (random ones, or a record with its counts changed) read as
// none.
TEST(JournalRecordFormat, ReadsBackAnyPathAndNothingElse) {
  JournalRecord record = {};
  std::snprintf(record.owner.bootId, sizeof record.owner.bootId, "%s", "0f1e2d3c-aaaa-bbbb-cccc-000011112222");
  record.owner.pid = 4194304;
  record.owner.startTime = 123456789012ull;
  record.rewriteBegun = false;
  const std::string paths[] = {"/a\nb/form.txt", std::string("/x\n\r\0y", 6), "/\xff\xfe 5:7:/",
                               std::string(4000, 'p'), "/"};
  for (const std::string& p : paths) {
    JournalEntry e;
    e.how = 'I';
    e.temp = p + ".kelmet-x.tmp";
    e.target = p;
    e.size = -1;
    e.tempDevice = ~0ull;
    e.tempInode = 1;
    e.tempOwner = 4294967295u;
    e.before = {true, 2, 3, 4, -5, 999999999};
    record.entries = {e, e};
    record.entries[1].how = 'C';
    record.entries[1].before = {};
    const std::string bytes = encodeJournal(record);
    const std::optional<JournalRecord> back = decodeJournal(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->entries, record.entries);
    EXPECT_EQ(back->owner.pid, record.owner.pid);
    EXPECT_EQ(back->owner.startTime, record.owner.startTime);
    EXPECT_STREQ(back->owner.bootId, record.owner.bootId);
    EXPECT_FALSE(back->rewriteBegun);
    EXPECT_TRUE(decodeJournal(bytes + rewriteBegunMark(bytes))->rewriteBegun);
    EXPECT_FALSE(decodeJournal(bytes + rewriteBegunMark(bytes).substr(0, 15))->rewriteBegun);
  }
  std::mt19937 random(18);
  for (int round = 0; round < 2000; ++round) {
    std::string noise(random() % 300, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    if (round % 2 == 0) noise.replace(0, std::min<std::size_t>(8, noise.size()), "KELMETJ\x02", 8);
    EXPECT_FALSE(decodeJournal(noise)) << round;
  }
}

// The journal cut at every byte (and with a byte changed) is not a whole record:
// the old pair stays and nothing is rolled forward; whole, it finishes the save.
TEST_F(JournalTrust, AJournalCutAtAnyByteRollsNothingForward) {
  const std::vector<FormLine> lines = newFormOf(2000);
  prepare(FormLayout::renamed);
  const std::string journal = killedSaveJournal(lines, SaveStep::journalWritten);
  const std::string bytes = readFile(journal).value_or("");
  ASSERT_GT(bytes.size(), 100u);
  // The temporaries are kept under other names (same files) to put back each time.
  ASSERT_EQ(mkdir(path("keep").c_str(), 0700), 0);
  std::vector<std::string> temps;
  for (const std::string& name : listing())
    if (name.rfind(".kelmet-", 0) == 0) temps.push_back(name);
  ASSERT_EQ(temps.size(), 2u);
  for (const std::string& t : temps) {
    ASSERT_EQ(link(path(t).c_str(), path("keep/" + t).c_str()), 0);
  }

  // The old pair is left as it is (the journal saw it so): a run that changes it
  // fails.
  auto tryWith = [&](const std::string& journalBytes) {
    for (const std::string& t : temps) {
      if (!std::filesystem::exists(path(t))) link(path("keep/" + t).c_str(), path(t).c_str());
    }
    writeFile(journal, journalBytes);
    const InterruptedSave seen = recover();
    std::string wrong;
    if (seen.outcome != Outcome::none) wrong += " outcome " + std::to_string(static_cast<int>(seen.outcome));
    if (readFile(path("form.txt")) != formText(kOldForm) || readFile(path("form.kmt")) != formAttributes(kOldForm))
      wrong += " the pair changed";
    if (listing() != std::vector<std::string>{"form.kmt", "form.txt", "keep"}) wrong += " left behind";
    return wrong;
  };
  int wrong = 0;
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    const std::string seen = tryWith(bytes.substr(0, cut));
    if (!seen.empty() && ++wrong <= 5) ADD_FAILURE() << "cut at " << cut << ":" << seen;
  }
  for (std::size_t at = 0; at < bytes.size(); at += 7) {
    // The version byte: a journal of another version is no cut journal, and is
    // left alone (JournalVersions tests it).
    if (at == 7) continue;
    std::string changed = bytes;
    changed[at] = static_cast<char>(changed[at] ^ 0x20);
    const std::string seen = tryWith(changed);
    if (!seen.empty() && ++wrong <= 5) ADD_FAILURE() << "byte " << at << " changed:" << seen;
  }
  // Whole, the same journal finishes the save.
  for (const std::string& t : temps) {
    if (!std::filesystem::exists(path(t))) {
      ASSERT_EQ(link(path("keep/" + t).c_str(), path(t).c_str()), 0);
    }
  }
  writeFile(journal, bytes);
  std::filesystem::remove_all(path("keep"));
  EXPECT_EQ(pairAfterRecovery(lines), "new");
}

// A commit of this editor's that stopped half way keeps its journal for the next
// start; a later save that succeeds supersedes it, so the next start neither
// rolls the older pair forward nor keeps it as a copy of a changed form.
TEST_F(JournalTrust, ASaveThatSucceedsSupersedesTheEditorsOwnEarlierJournal) {
  const std::vector<FormLine> stopped = newFormOf(2000);
  const std::vector<FormLine> later = newFormOf(1000);
  prepare(FormLayout::renamed);
  const std::string journal = killedSaveJournal(stopped, SaveStep::journalWritten);
  JournalRecord record = readRecord(journal);
  record.owner = currentSaveOwner();  // as if this process had made it
  writeFile(journal, encodeJournal(record));
  EditorState state;
  buildForm(state, later);
  state.document.modified = true;
  ASSERT_TRUE(saveForm(state, path("form.txt"), path("form.kmt")));
  EXPECT_EQ(listing(), (std::vector<std::string>{"form.kmt", "form.txt"}));
  EXPECT_EQ(recover().outcome, Outcome::none);
  EXPECT_EQ(readFile(path("form.txt")), formText(later));
}

// Root saving another user's form gives each new file that user as its owner
// before the commit; the start-up still knows them for the save's own.
TEST_F(JournalTrust, RootSavingAnotherUsersFormIsFinishedToo) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to save a file owned by another user";
  const std::vector<FormLine> lines = newFormOf(2000);
  prepare(FormLayout::renamed);
  ASSERT_EQ(chown(path("form.txt").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chown(path("form.kmt").c_str(), 65534, 65534), 0);
  saveInChild(lines, SaveStep::textInPlace, -1);
  EXPECT_EQ(pairAfterRecovery(lines), "new");
  struct stat st {};
  ASSERT_EQ(stat(path("form.kmt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
}

// A file planted under a temporary's name once the save had renamed it away is
// not the save's file: the start-up counts that file as in place.
TEST_F(JournalTrust, AFilePlantedUnderAFreedTemporarysNameDoesNotStopTheFinish) {
  const std::vector<FormLine> lines = newFormOf(2000);
  prepare(FormLayout::renamed);
  const std::string journal = killedSaveJournal(lines, SaveStep::textInPlace);
  const JournalRecord record = readRecord(journal);
  writeFile(record.entries[0].temp, formText(lines));  // same name and size, another file
  if (geteuid() == 0) {
    ASSERT_EQ(chown(record.entries[0].temp.c_str(), 65534, 65534), 0);
  }
  EXPECT_EQ(recover().outcome, Outcome::completed);
  EXPECT_EQ(readFile(path("form.txt")), formText(lines));
  EXPECT_EQ(readFile(path("form.kmt")), formAttributes(lines));
  EXPECT_TRUE(journalsIn(dir).empty());
}

// Another user's journal, link or folder under the names a save uses neither
// blocks a save nor is acted on, removed or followed at the start.
TEST_F(JournalTrust, PlantedJournalsLinksAndFoldersNeitherBlockNorSteer) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make files owned by another user";
  const std::vector<FormLine> lines = newFormOf(2000);
  prepare(FormLayout::renamed);
  ASSERT_EQ(chmod(dir.c_str(), 01777), 0);  // a shared folder
  // A crafted journal of a dead editor that would roll "evil" over the form.
  const std::string evil = path("evil.txt");
  writeFile(evil, "evil");
  JournalRecord record;
  record.owner.pid = 999999999;
  const HeldFolder held(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (const char* target : {"form.txt", "form.kmt"}) {
    JournalEntry e;
    e.temp = evil;
    e.target = path(target);
    e.size = 4;
    struct stat st {};
    stat(evil.c_str(), &st);
    e.tempDevice = st.st_dev;
    e.tempInode = st.st_ino;
    e.before = identityAt(held.fd(), target);
    record.entries.push_back(e);
  }
  const SaveOwner self = currentSaveOwner();
  const std::string boot8 = std::string(self.bootId).substr(0, 8);
  auto tag = [&](const std::string& owner, char random) { return boot8 + "-" + owner + "-" + std::string(16, random); };
  const std::string live = std::to_string(self.pid) + "-" + std::to_string(self.startTime);
  const std::string dead = "999999999-1";
  enum Kind { file, link, folder };
  const std::pair<std::string, Kind> planted[] = {
      {".form.txt.kelmet-journal", file},  // the name every save used to take
      {".form.txt.kelmet-" + tag(dead, 'a') + ".journal", file},  // journals of this form
      {".form.txt.kelmet-" + tag(dead, 'b') + ".journal", link},
      {".form.txt.kelmet-" + tag(dead, 'c') + ".journal", folder},
      {".form.txt.kelmet-" + tag(live, 'd') + ".journal", file},
      {".form.txt.kelmet-" + tag(live, 'e') + ".journal", link},
      {".kelmet-" + tag(dead, 'f') + ".tmp", file},  // temporaries
      {".kelmet-" + tag(dead, '0') + ".tmp", link},
      {".kelmet-" + tag(dead, '1') + ".tmp", folder},
  };
  for (const auto& [name, kind] : planted) {
    if (kind == file) writeFile(path(name), encodeJournal(record));
    const int made = kind == link ? symlink(evil.c_str(), path(name).c_str())
                     : kind == folder ? mkdir(path(name).c_str(), 0755)
                                      : 0;
    ASSERT_EQ(made, 0);
    ASSERT_EQ(lchown(path(name).c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(lchown(evil.c_str(), 65534, 65534), 0);
  const std::string before = snapshot();

  EXPECT_EQ(recover().outcome, Outcome::none);
  EXPECT_EQ(snapshot(), before);
  EditorState state;
  buildForm(state, lines);
  state.document.modified = true;
  EXPECT_TRUE(saveForm(state, path("form.txt"), path("form.kmt"))) << std::strerror(state.session.saveError);
  EXPECT_EQ(readFile(path("form.txt")), formText(lines));
  EXPECT_EQ(readFile(evil), "evil");
  EXPECT_EQ(recover().outcome, Outcome::none);
  for (const auto& [name, kind] : planted)
    EXPECT_NE(std::filesystem::symlink_status(path(name)).type(), std::filesystem::file_type::not_found) << name;
}

}  // namespace
}  // namespace kelmet::testing
