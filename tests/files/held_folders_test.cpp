// No check-then-use race on a path: the form's folder is held open from the
// moment its path was walked, and every file of a save, of the journal and of
// the dump is made, renamed and removed relative to it. A folder on the path that
// another user swaps for a link to a folder of theirs (between the walk and the
// writes, or again and again while the editor saves) never receives a byte.
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <type_traits>

#include "kelmet/files/emergency.h"
#include "kelmet/files/form_files.h"
#include "kelmet/files/safe_write.h"
#include "tests/files/files_fixture.h"
#include "tests/support/scripted_console.h"

namespace kelmet::testing {
namespace {

constexpr uid_t kIntruder = 54321;
constexpr uid_t kNobody = 65534;
const std::vector<FormLine> kOld = {{"Name:__", "3330000", 0}};
const std::vector<FormLine> kFormA = {{"Name:aaaa", "333330000", 0}, {"Total", "22222", 2}};
const std::vector<FormLine> kFormB = {{"bbbbbbbbbbbb", "111111111111", 1}};

// Watches a folder for anything made, moved in or changed inside it.
class FolderWatch {
 public:
  explicit FolderWatch(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB);
  }
  ~FolderWatch() {
    if (fd_ >= 0) close(fd_);
  }
  bool ready() const { return fd_ >= 0; }
  // The names of what happened there since the last look (the first few).
  std::string events() {
    std::string names;
    int count = 0;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) return names;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (++count <= 4) names += std::string(event->len > 0 ? event->name : "?") + " ";
        else if (count == 5) names += "...";
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  int fd_;
};

// The folders of the attack: shared/ (a folder both users may write), the form's
// folder shared/d/ with the form, and beside it shared/dl, the other user's link
// to their folder other/. Exchanging d and dl swaps the form's folder for the link.
struct Attack {
  std::string shared, form, link, other;
  bool sticky = false;
  bool exchange() const {
    return renameat2(AT_FDCWD, form.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0;
  }
  // The form's folder back under its name, wherever the swaps left it.
  void settle() const {
    if (std::filesystem::is_symlink(form)) exchange();
  }
};

class HeldFolders : public FilesTest {
 protected:
  // sticky: a folder like /tmp, where only the owner of a name may swap it, so
  // the form's folder is the other user's (world-writable) one.
  Attack prepare(bool sticky) {
    Attack a{path("shared"), path("shared/d"), path("shared/dl"), path("other"), sticky};
    EXPECT_EQ(mkdir(a.shared.c_str(), 0777), 0);
    EXPECT_EQ(chmod(a.shared.c_str(), sticky ? 01777 : 0777), 0);
    EXPECT_EQ(mkdir(a.form.c_str(), 0777), 0);
    EXPECT_EQ(chmod(a.form.c_str(), 0777), 0);
    EXPECT_EQ(mkdir(a.other.c_str(), 0777), 0);
    EXPECT_EQ(chmod(a.other.c_str(), 0777), 0);
    EXPECT_EQ(symlink(a.other.c_str(), a.link.c_str()), 0);
    if (geteuid() == 0) {
      EXPECT_EQ(chown(a.other.c_str(), kIntruder, kIntruder), 0);
      EXPECT_EQ(lchown(a.link.c_str(), kIntruder, kIntruder), 0);
      if (sticky) {
        EXPECT_EQ(chown(a.form.c_str(), kIntruder, kIntruder), 0);
      }
    }
    writeFile(a.form + "/form.txt", formText(kOld));
    writeFile(a.form + "/form.kmt", formAttributes(kOld));
    return a;
  }
};

// The swap made by the save step hook, once, right after the new files were
// written and before the journal and the renames.
const Attack* gAttack = nullptr;
void swapOnce(SaveStep step) {
  if (step == SaveStep::newFilesOnDisk && gAttack != nullptr) {
    gAttack->exchange();
    gAttack = nullptr;
  }
}

// "" when folder is empty, else how many names it holds and the first.
std::string whatIsIn(const std::string& folder) {
  const std::vector<std::string> names = listFolder(folder);
  return names.empty() ? "" : std::to_string(names.size()) + " names, " + names.front() + " first";
}

std::string pairIn(const std::string& folder, const char* text, const char* attributes,
                   const std::vector<FormLine>& lines) {
  if (readFile(folder + "/" + text) != formText(lines) || readFile(folder + "/" + attributes) != formAttributes(lines))
    return "the pair is not in " + folder + ":\n" + snapshotFolder(folder);
  return "";
}

TEST_F(HeldFolders, AFolderSwappedForALinkDuringASaveOrADumpReceivesNothing) {
  const bool root = geteuid() == 0;
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  const struct {
    const char* what;
    int writer;  // 0: the editor's save, 1: a save by name (as the fills and --restore save), 2: the dump
  } cases[] = {{"the editor's save of its form", 0}, {"a save by name", 1}, {"the emergency dump", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(path("shared"));
    std::filesystem::remove_all(path("other"));
    std::filesystem::remove_all(path("here"));
    const Attack attack = prepare(false);
    // The dump goes to the form's folder when the current one takes no file:
    // here/ is closed to the editor, which runs as nobody where the test is root.
    ASSERT_EQ(mkdir(path("here").c_str(), 0555), 0);
    if (root) {
      ASSERT_EQ(chown(attack.form.c_str(), kNobody, kNobody), 0);
    }
    writeFile(attack.form + "/form.txt", formText(kFormA));
    writeFile(attack.form + "/form.kmt", formAttributes(kFormA));
    FolderWatch watch(attack.other);
    ASSERT_TRUE(watch.ready());
    const std::string result = inChild([&]() -> std::string {
      if (c.writer == 2 && root && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) return "cannot become nobody";
      EditorState state;
      ScriptedConsole console;
      state.session.console = &console;
      if (c.writer == 0 || c.writer == 2) {
        // The editor holds form A, loaded from its files; for the save the old
        // form is on disk again.
        if (!loadFiles(state, attack.form + "/form.txt")) return "the form did not open";
        if (c.writer == 0) {
          writeFile(attack.form + "/form.txt", formText(kOld));
          writeFile(attack.form + "/form.kmt", formAttributes(kOld));
        }
      } else {
        buildForm(state, kFormA);
      }
      state.document.modified = true;
      state.session.testHooks.saveStepHook = swapOnce;
      gAttack = &attack;
      if (c.writer == 2) {
        if (chdir(path("here").c_str()) != 0) return "chdir";
        installEmergencyExits(state);
        try {
          hangUp(state, SIGHUP);
        } catch (const ProgramEnded&) {
        }
        if (gAttack != nullptr) return "the dump did not reach its files";
        return console.errors.find("could not be written") == std::string::npos ? "" : console.errors;
      }
      if (!saveForm(state, attack.form + "/form.txt", attack.form + "/form.kmt"))
        return std::string("the save failed: ") + std::strerror(state.session.saveError);
      return gAttack == nullptr ? "" : "the save did not reach its files";
    });
    EXPECT_EQ(result, "");
    EXPECT_EQ(watch.events(), "");
    EXPECT_EQ(whatIsIn(attack.other), "");
    attack.settle();
    if (c.writer == 2) {
      EXPECT_EQ(pairIn(attack.form, "KMT1.ABR", "KMT2.ABR", kFormA), "");
    } else {
      EXPECT_EQ(pairIn(attack.form, "form.txt", "form.kmt", kFormA), "");
      EXPECT_EQ(listFolder(attack.form).size(), 2u) << whatIsIn(attack.form);
    }
  }
}

// Once the name leads elsewhere (its folder swapped for a link), the editor's
// check for changes on disk says so, although the file in the held folder is
// the one it read: F2 then asks before writing there.
TEST_F(HeldFolders, ANameThatLeadsElsewhereNowCountsAsAChangeOnDisk) {
  const Attack attack = prepare(false);
  EditorState state;
  ASSERT_TRUE(loadFiles(state, attack.form + "/form.txt"));
  recordFilesOnDisk(state);
  EXPECT_FALSE(formChangedOnDisk(state));
  ASSERT_TRUE(attack.exchange());
  EXPECT_TRUE(formChangedOnDisk(state));
  attack.settle();
  EXPECT_FALSE(formChangedOnDisk(state));
}

// The descriptors of a copy's source and target are of types of their own: the
// copy cannot be called with the two the wrong way round, nor with plain numbers.
static_assert(std::is_invocable_v<decltype(&copyInPlace), SourceFd, TargetFd, off_t, unsigned char*, std::size_t>);
static_assert(!std::is_invocable_v<decltype(&copyInPlace), TargetFd, SourceFd, off_t, unsigned char*, std::size_t>);
static_assert(!std::is_invocable_v<decltype(&copyInPlace), int, int, off_t, unsigned char*, std::size_t>);
static_assert(!std::is_invocable_v<decltype(&renameNoReplace), int, const char*, int, const char*>);

// Another user swaps the form's folder for their link as fast as they can while
// the editor saves its form 500 times: every save succeeds, in the form's
// folder, and nothing ever appears in the other user's folder. The shared folder
// is first one both may write, then a sticky one like /tmp (where the swapped
// folder is the other user's own); the kernel's protected_symlinks, which only
// ever guards links in sticky folders, has no say in either, since the editor
// follows no link once the form is open.
TEST_F(HeldFolders, FiveHundredSavesWhileTheFolderIsSwappedAgainAndAgainStayInTheFormsFolder) {
  const bool root = geteuid() == 0;
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);  // the other user must reach the shared folder
  for (const bool sticky : {false, true}) {
    SCOPED_TRACE(sticky ? "a sticky shared folder" : "a shared folder");
    if (sticky && !root) {
      std::printf("[  SKIPPED ] the sticky case needs a second user to own the form's folder (run as root)\n");
      continue;
    }
    std::filesystem::remove_all(path("shared"));
    std::filesystem::remove_all(path("other"));
    const Attack attack = prepare(sticky);
    // Two editors of the form, holding A and B, save in turn.
    EditorState editors[2];
    for (int e : {1, 0}) {
      const std::vector<FormLine>& lines = e == 0 ? kFormA : kFormB;
      writeFile(attack.form + "/form.txt", formText(lines));
      writeFile(attack.form + "/form.kmt", formAttributes(lines));
      ASSERT_TRUE(loadFiles(editors[e], attack.form + "/form.txt"));
    }
    FolderWatch watch(attack.other);
    ASSERT_TRUE(watch.ready());

    std::fflush(nullptr);
    const pid_t swapper = fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
      if (root && (setgid(kIntruder) != 0 || setuid(kIntruder) != 0)) _exit(2);
      for (;;) {
        if (!attack.exchange()) _exit(100 + errno);
      }
    }
    int failures = 0;
    std::string firstFailure;
    for (int i = 0; i < 500; ++i) {
      EditorState& state = editors[i % 2];
      state.document.modified = true;
      if (!saveForm(state, state.session.textFileName, state.session.attributeFileName) && ++failures == 1)
        firstFailure = std::string("save ") + std::to_string(i) + ": " + std::strerror(state.session.saveError);
    }
    int status = 0;
    const bool stillSwapping = waitpid(swapper, &status, WNOHANG) == 0;
    kill(swapper, SIGKILL);
    waitpid(swapper, &status, 0);
    EXPECT_TRUE(stillSwapping) << "the swapper stopped early: status " << status;
    attack.settle();
    EXPECT_EQ(failures, 0) << firstFailure;
    EXPECT_EQ(watch.events(), "");
    EXPECT_EQ(whatIsIn(attack.other), "");
    EXPECT_EQ(pairIn(attack.form, "form.txt", "form.kmt", kFormB), "");
    EXPECT_EQ(listFolder(attack.form).size(), 2u) << whatIsIn(attack.form);
  }
}

}  // namespace
}  // namespace kelmet::testing
