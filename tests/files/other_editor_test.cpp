// A form that another live editor is saving opens read only: what the editor
// read may be half written, so a key that would change the form beeps and
// changes nothing, F2 writes nothing, and the info line says "Бланк записывает
// другой kelmet". Once that save is over (here: its editor ends and the start
// finishes its journal) the form is read anew and may be edited.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "kelmet/files/form_files.h"
#include "kelmet/files/save_journal.h"
#include "kelmet/io/key_code.h"
#include "tests/files/save_kill_fixture.h"

namespace kelmet::testing {
namespace {

// A live process that stands for the other editor while it saves.
class OtherEditor {
 public:
  OtherEditor() {
    pid_ = fork();
    if (pid_ == 0) {
      pause();
      _exit(0);
    }
  }
  ~OtherEditor() { end(); }
  void end() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  pid_t pid() const { return pid_; }
  std::uint64_t startTime() const { return processStartTime(pid_); }

 private:
  pid_t pid_ = -1;
};

class OtherEditorSaving : public FilesTest {};

TEST_F(OtherEditorSaving, TheFormIsReadOnlyUntilThatSaveIsOverThenReadAnew) {
  EditorHarness h;
  h.writeForm(kOldForm);
  const std::vector<FormLine> lines = newFormOf(300);
  // The other editor has written its journal and replaced the text file, not yet
  // the attribute file: the pair on disk is a mix.
  saveInKilledChild(lines, h.textPath, h.attributePath, SaveStep::textInPlace);
  std::string journal;
  for (const std::string& name : listFolder(h.dir))
    if (name.ends_with(".journal")) journal = h.dir + "/" + name;
  ASSERT_FALSE(journal.empty());
  OtherEditor other;
  std::optional<JournalRecord> record = decodeJournal(readFile(journal).value_or(""));
  ASSERT_TRUE(record);
  record->owner.pid = other.pid();
  record->owner.startTime = other.startTime();
  writeFile(journal, encodeJournal(*record));

  EXPECT_FALSE(h.start());
  const std::string notice = cp866("Бланк записывает другой kelmet");
  EXPECT_EQ(h.console.rowText(1).substr(1, notice.size()), notice);
  const std::string firstLine = h.console.rowText(2);
  // Typing, Del, a paste and F2 beep and change nothing; a motion works.
  const int tones = h.console.tones;
  h.console.type("x");
  h.console.press({keys::kDel, keys::kF2});
  h.console.paste("pasted");
  h.console.press(keys::kRight);
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(h.console.tones - tones, 4);
  EXPECT_FALSE(h.state.document.modified);
  EXPECT_EQ(h.console.rowText(2), firstLine);
  EXPECT_TRUE(std::filesystem::exists(journal));
  EXPECT_EQ(readFile(h.attributePath), formAttributes(kOldForm));

  // The other editor is gone: at the next key the start's recovery finishes its
  // save, and the form is read anew from the whole new pair; that key, which
  // would change the form, is not typed into it yet.
  other.end();
  h.console.type("y");
  EXPECT_FALSE(h.resume());
  EXPECT_FALSE(std::filesystem::exists(journal));
  EXPECT_EQ(readFile(h.attributePath), formAttributes(lines));
  EXPECT_EQ(h.state.document.lineCount, static_cast<std::int32_t>(lines.size()));
  EXPECT_FALSE(h.state.document.modified);
  const std::string readAgain = cp866("Бланк прочитан заново");
  EXPECT_EQ(h.console.rowText(1).substr(1, readAgain.size()), readAgain);
  h.console.type("z");
  EXPECT_FALSE(h.resume());
  EXPECT_TRUE(h.state.document.modified);
  h.console.press({keys::kEsc, keys::kF2});
  EXPECT_EQ(h.resume(), 0);
  EXPECT_NE(readFile(h.textPath)->find('z'), std::string::npos);
}

// A form read anew whose text fails part way (here: it grows past what the
// counters hold between being opened and read; a file of the process folder says
// it holds 0 bytes and reads as more) leaves no half-read lines and no cursor of
// the old form: the store holds one empty line with the cursor at its start.
TEST_F(OtherEditorSaving, AFormThatCannotBeReadAnewLeavesAnEmptyStore) {
  EditorHarness h;
  h.writeForm(newFormOf(300));
  ASSERT_FALSE(h.start());
  h.console.press({keys::kCtrlEnd});
  ASSERT_FALSE(h.resume());
  ASSERT_GT(h.state.document.cursorLine, 1);

  const std::string grows = "/proc/" + std::to_string(getpid()) + "/status";
  h.state.session.textFileName = grows;
  h.state.session.attributeFileName = grows + ".kmt";
  h.state.document.counterLimit = 100;
  EXPECT_FALSE(reloadForm(h.state));
  const DocumentState& document = h.state.document;
  EXPECT_EQ(document.lineCount, 1);
  EXPECT_EQ(document.charCount, 0);
  EXPECT_EQ(document.firstLineHead->count, 0);
  EXPECT_EQ(document.firstLineHead->nextLine, nullptr);
  EXPECT_EQ(document.lastLineHead, document.firstLineHead);
  EXPECT_EQ(document.currentLineHead, document.firstLineHead);
  EXPECT_EQ(document.cursorLine, 1);
  EXPECT_EQ(document.cursorColumn, 0);
  EXPECT_EQ(h.state.view.topLine, 1);
}

}  // namespace
}  // namespace kelmet::testing
