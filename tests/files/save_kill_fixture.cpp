// The interrupted-save tests' fixture.
#include "tests/files/save_kill_fixture.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "kelmet/files/form_files.h"

namespace kelmet::testing {

namespace {

// Puts an old form on disk, saves a new one over it in a forked child that may be killed, then
// runs recovery and judges the files left behind. prepare comes first, since it sets the layout
// and the user that the saving, the recovery and the final check go by. Changes of user and
// planned deaths happen in child processes, so the test process keeps its rights and goes on.
constexpr uid_t kNobody = 65534;

// The step the saving child dies at (set in the child only).
std::optional<SaveStep> stepToDie;
// SIGKILL cannot be caught, so the child ends inside the save with no destructors or cleanup run.
// With stepToDie empty the hook does nothing.
void dieAtStep(SaveStep step) {
  if (stepToDie && step == *stepToDie) raise(SIGKILL);
}

// The group goes first: after setuid the process no longer has the right to change it.
bool becomeNobody() { return setgid(kNobody) == 0 && setuid(kNobody) == 0; }

}  // namespace

const std::vector<FormLine> kOldForm = {{"Name:__", "3330000", 0}, {"Total", "22222", 2}};

std::vector<FormLine> newFormOf(std::size_t bytes) {
  std::vector<FormLine> lines;
  // Each line holds 50 characters of text and counts as 52 towards bytes: 20000 gives 385 lines, 0
  // gives none.
  for (std::size_t size = 0; size < bytes; size += 52)
    lines.push_back({std::string(20, 'n') + std::string(30, '_'), std::string(20, '2') + std::string(30, '1'), 0});
  return lines;
}

const char* layoutName(FormLayout layout) {
  switch (layout) {
    case FormLayout::renamed: return "renamed";
    case FormLayout::hardLinked: return "hard-linked";
    case FormLayout::lockedFolder: return "in a folder the user may not write";
  }
  return "?";
}

void InterruptedSaveTest::TearDown() {
  std::error_code ignored;
  std::filesystem::permissions(path("locked"), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  FilesTest::TearDown();
}

void InterruptedSaveTest::prepare(FormLayout which) {
  layout = which;
  asNobody = layout == FormLayout::lockedFolder && geteuid() == 0;
  std::error_code ignored;
  // A folder locked by an earlier round must be writable again before remove_all can empty it;
  // where it does not exist, the error is dropped.
  std::filesystem::permissions(path("locked"), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  for (const std::string& name : listing()) std::filesystem::remove_all(path(name));
  std::filesystem::remove_all(stateHome->folder());
  if (layout == FormLayout::lockedFolder) {
    ASSERT_EQ(mkdir(path("locked").c_str(), 0755), 0);
  }
  writeFile(formPath("form.txt"), formText(kOldForm));
  writeFile(formPath("form.kmt"), formAttributes(kOldForm));
  if (layout == FormLayout::hardLinked) {
    ASSERT_EQ(link(path("form.txt").c_str(), path("other.txt").c_str()), 0);
  }
  if (layout != FormLayout::lockedFolder) return;
  if (asNobody) {
    // Root may write any folder: the save runs as nobody, on nobody's files in
    // a folder of root's, with a state home of nobody's.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(chown(formPath("form.txt").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(formPath("form.kmt").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(stateHome->home.c_str(), kNobody, kNobody), 0);
  } else {
    ASSERT_EQ(chmod(path("locked").c_str(), 0555), 0);
  }
}

void saveInKilledChild(const std::vector<FormLine>& lines, const std::string& textPath,
                       const std::string& attributePath, std::optional<SaveStep> step, int delayMicroseconds,
                       bool asNobody) {
  // Output still buffered would be copied into the child by fork and could be printed twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (asNobody && !becomeNobody()) _exit(2);
    EditorState state;
    buildForm(state, lines);
    state.document.modified = true;
    stepToDie = step;
    state.session.testHooks.saveStepHook = dieAtStep;
    _exit(saveForm(state, textPath, attributePath) ? 0 : 1);
  }
  // The delay counts from the fork, so it also covers building the form. A child that has already
  // ended keeps its pid until waitpid, so the signal cannot hit another process.
  if (delayMicroseconds >= 0) {
    usleep(static_cast<useconds_t>(delayMicroseconds));
    kill(pid, SIGKILL);
  }
  int status = 0;
  waitpid(pid, &status, 0);
}

void InterruptedSaveTest::saveInChild(const std::vector<FormLine>& lines, std::optional<SaveStep> step,
                                      int delayMicroseconds) {
  saveInKilledChild(lines, formPath("form.txt"), formPath("form.kmt"), step, delayMicroseconds, asNobody);
}

// For nobody the recovery runs in a child, since setuid could not be undone here. Its result comes
// back as one string, the outcome's digit and then the line: outcome 2 with line "abc" travels as
// "2abc".
InterruptedSave InterruptedSaveTest::recover() {
  if (!asNobody) return finishInterruptedSave(formPath("form.txt"), formPath("form.kmt"));
  InterruptedSave result;
  const std::string line = inChild([this] {
    if (!becomeNobody()) return std::string("cannot become nobody");
    const InterruptedSave seen = finishInterruptedSave(formPath("form.txt"), formPath("form.kmt"));
    return std::to_string(static_cast<int>(seen.outcome)) + seen.line;
  });
  // Text that does not start with 0 to 3, or is empty, counts as a failed child and becomes the
  // line of a notCompleted result.
  if (!line.empty() && line[0] >= '0' && line[0] <= '3') {
    result.outcome = static_cast<InterruptedSave::Outcome>(line[0] - '0');
    result.line = line.substr(1);
  } else {
    result.outcome = InterruptedSave::Outcome::notCompleted;
    result.line = line;
  }
  return result;
}

// Recovery's own report is dropped and the disk decides. Stray files are looked for first, so even
// a whole pair fails with a leftover beside it.
std::string InterruptedSaveTest::pairAfterRecovery(const std::vector<FormLine>& newLines) {
  recover();
  for (const std::string& name : listFolder(formFolder()))
    if (name != "form.txt" && name != "form.kmt" && name != "other.txt" && name != "locked")
      return "left behind: " + name;
  if (std::filesystem::exists(stateHome->folder()))
    for (const std::string& name : listFolder(stateHome->folder())) return "left in the state folder: " + name;
  const auto text = readFile(formPath("form.txt"));
  const auto attributes = readFile(formPath("form.kmt"));
  // Replacing form.txt by a rename would leave the old contents under other.txt.
  if (layout == FormLayout::hardLinked && readFile(path("other.txt")) != text) return "the hard link was split";
  if (text == formText(kOldForm) && attributes == formAttributes(kOldForm)) return "old";
  if (text == formText(newLines) && attributes == formAttributes(newLines)) return "new";
  // A missing form.kmt matches neither pair and shows here as 0 bytes.
  return "a mixed or torn pair (" + std::to_string(text ? text->size() : 0) + " text bytes, " +
         std::to_string(attributes ? attributes->size() : 0) + " attribute bytes)";
}

std::vector<std::string> InterruptedSaveTest::journalsIn(const std::string& folder) {
  std::vector<std::string> found;
  if (!std::filesystem::exists(folder)) return found;
  // The suffix has 8 characters, so a.journal counts but a bare .journal does not.
  for (const std::string& name : listFolder(folder))
    if (name.size() > 8 && name.compare(name.size() - 8, 8, ".journal") == 0) found.push_back(name);
  return found;
}

}  // namespace kelmet::testing
