// Links anywhere on a path, not only at its end: every component is walked under
// the protected-symlinks rule, so a link to a folder that another user planted in
// a shared folder is refused for the form, its attribute file, a save and the
// emergency dump, while the user's own links and the folder owner's still lead
// where they point (relative ones, chains of them, ".." after one).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "kelmet/files/emergency.h"
#include "kelmet/files/form_files.h"
#include "kelmet/files/open_form.h"
#include "kelmet/files/trusted_links.h"
#include "tests/files/files_fixture.h"
#include "tests/support/scripted_console.h"

namespace kelmet::testing {
namespace {

constexpr char kPlanted[] = ": a symbolic link in a shared folder that belongs to another user (not followed)";
constexpr uid_t kIntruder = 54321;  // any number will do for the owner of a link
const std::vector<FormLine> kForm = {{"Name:__", "3330000", 0}};

class FolderLinks : public FilesTest {
 protected:
  // The user's folder of forms, docs/ with docs/sub/, holding form.txt and form.kmt.
  void makeDocs() {
    ASSERT_EQ(mkdir(path("docs").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path("docs/sub").c_str(), 0755), 0);
    writeFile(path("docs/form.txt"), "precious");
    writeFile(path("docs/form.kmt"), std::string(1, '\0'));
  }
  // A sticky, world-writable folder like /tmp.
  std::string sharedFolder() {
    const std::string shared = path("shared");
    EXPECT_EQ(mkdir(shared.c_str(), 0777), 0);
    EXPECT_EQ(chmod(shared.c_str(), 01777), 0);
    return shared;
  }
  std::string docsUntouched() {
    return readFile(path("docs/form.txt")).value_or("?") + "|" + snapshotFolder(path("docs"));
  }
};

struct WalkCase {
  std::string name;
  LinkWalk walk;
  std::string path;  // the walk's result when it reached the end
};

TEST_F(FolderLinks, TrustedLinksOnTheWayLeadToAPathWithoutLinks) {
  makeDocs();
  const std::string shared = sharedFolder();
  ASSERT_EQ(symlink("docs", path("mine").c_str()), 0);
  ASSERT_EQ(symlink(path("docs").c_str(), path("absolute").c_str()), 0);
  ASSERT_EQ(symlink("mine/sub", path("deep").c_str()), 0);
  ASSERT_EQ(symlink("loopB", path("loopA").c_str()), 0);
  ASSERT_EQ(symlink("loopA", path("loopB").c_str()), 0);
  ASSERT_EQ(symlink("../docs", (shared + "/own").c_str()), 0);  // the user's own link in a shared folder
  writeFile(path("file"), "x");

  const std::string docs = path("docs");
  const WalkCase cases[] = {
      {path("mine/form.txt"), LinkWalk::reached, docs + "/form.txt"},
      {path("absolute/form.txt"), LinkWalk::reached, docs + "/form.txt"},
      {path("deep/../form.txt"), LinkWalk::reached, docs + "/form.txt"},  // ".." of the link's target
      {path("mine/./sub//new.txt"), LinkWalk::reached, docs + "/sub/new.txt"},
      {path("mine/missing/../form.txt"), LinkWalk::reached, docs + "/missing/../form.txt"},
      {path("file/../docs/form.txt"), LinkWalk::reached, path("file/../docs/form.txt")},
      {shared + "/own/form.txt", LinkWalk::reached, docs + "/form.txt"},
      {path("loopA/form.txt"), LinkWalk::loop, ""},
      {path("mine/sub/"), LinkWalk::reached, docs + "/sub/"},
      {"/", LinkWalk::reached, "/"},
  };
  for (const WalkCase& c : cases) {
    std::string walked;
    EXPECT_EQ(followTrustedLinks(c.name, walked), c.walk) << c.name;
    if (c.walk == LinkWalk::reached) {
      EXPECT_EQ(walked, c.path) << c.name;
    }
  }
  EXPECT_EQ(openForm(path("loopA/form.txt"), path("loopA/form.kmt")).refusal,
            path("loopA/form.txt") + ": Too many levels of symbolic links");

  // Relative names stay relative, from the current folder.
  const std::string relative = inChild([&]() -> std::string {
    if (chdir(dir.c_str()) != 0) return "chdir failed";
    const std::string here = std::filesystem::path(dir).filename().string();
    const std::pair<std::string, std::string> names[] = {
        {"mine/form.txt", "docs/form.txt"},
        {"mine/../docs/sub/../form.txt", "docs/form.txt"},
        {"../" + here + "/deep/x", "../" + here + "/docs/sub/x"},
        {"new.txt", "new.txt"},
        {"mine/..", "."},
    };
    for (const auto& [name, expected] : names) {
      std::string walked;
      if (followTrustedLinks(name, walked) != LinkWalk::reached || walked != expected)
        return name + " gave " + walked;
    }
    return "";
  });
  EXPECT_EQ(relative, "");

  // A save through the user's own folder link in the shared folder reaches docs/.
  EditorState state;
  buildForm(state, kForm);
  state.document.modified = true;
  ASSERT_TRUE(saveForm(state, shared + "/own/form.txt", shared + "/own/form.kmt"));
  EXPECT_EQ(readFile(path("docs/form.txt")), formText(kForm));
  EXPECT_EQ(readFile(path("docs/form.kmt")), formAttributes(kForm));
  EXPECT_TRUE(std::filesystem::is_symlink(shared + "/own"));
}

TEST_F(FolderLinks, AFolderLinkPlantedByAnotherUserIsNotFollowed) {
  makeDocs();
  const std::string shared = sharedFolder();
  writeFile(shared + "/real.txt", formText(kForm));
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user (lchown)";
  // dir -> docs, planted by another user; own -> dir is the user's, the planted
  // link one step further on.
  ASSERT_EQ(symlink(path("docs").c_str(), (shared + "/dir").c_str()), 0);
  ASSERT_EQ(lchown((shared + "/dir").c_str(), kIntruder, kIntruder), 0);
  ASSERT_EQ(symlink("dir", (shared + "/own").c_str()), 0);
  const std::string before = docsUntouched();

  for (const std::string& name : {shared + "/dir/form.txt", shared + "/dir/sub/../form.txt", shared + "/own/form.txt",
                                  shared + "/dir/new.txt"}) {
    SCOPED_TRACE(name);
    std::string walked;
    EXPECT_EQ(followTrustedLinks(name, walked), LinkWalk::untrusted);
    EXPECT_EQ(openForm(name, attributeFileNameFor(name)).refusal, name + kPlanted);
    EditorState state;
    buildForm(state, kForm);
    state.document.modified = true;
    EXPECT_FALSE(saveForm(state, name, attributeFileNameFor(name)));
    EXPECT_EQ(state.session.saveError, EACCES);
    EXPECT_TRUE(state.document.modified);
  }
  // The attribute file alone behind the planted link.
  EXPECT_EQ(openForm(shared + "/real.txt", shared + "/dir/form.kmt").refusal, shared + "/dir/form.kmt" + kPlanted);
  EditorState state;
  buildForm(state, kForm);
  state.document.modified = true;
  EXPECT_FALSE(saveForm(state, shared + "/real.txt", shared + "/dir/form.kmt"));
  EXPECT_EQ(readFile(shared + "/real.txt"), formText(kForm));
  EXPECT_EQ(docsUntouched(), before);

  // The shared folder's owner may put links there: they are followed.
  ASSERT_EQ(chown(shared.c_str(), kIntruder, kIntruder), 0);
  EXPECT_TRUE(openForm(shared + "/dir/form.txt", shared + "/dir/form.kmt"));
}

// The dump never goes into a folder reached through a planted link: with the
// current folder closed to the user, the form's folder is the next place, and
// the dump passes it over for the home folder when the link to it is another
// user's. The user's own link there is followed, and the line names the folder
// without the link.
TEST_F(FolderLinks, TheDumpIsNotWrittenThroughAPlantedFolderLink) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user (lchown) and become nobody";
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  const std::string shared = sharedFolder();
  for (const char* folder : {"here", "home", "docs", "docs/sub"}) ASSERT_EQ(mkdir(path(folder).c_str(), 0755), 0);
  // The editor runs as nobody: home and docs are its own, here is not.
  for (const char* folder : {"home", "docs", "docs/sub"}) ASSERT_EQ(chown(path(folder).c_str(), 65534, 65534), 0);
  ASSERT_EQ(symlink(path("docs").c_str(), (shared + "/dir").c_str()), 0);

  const struct {
    uid_t linkOwner;
    const char* expected;  // the folder that receives the dump
  } cases[] = {{kIntruder, "home"}, {65534, "docs/sub"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    ASSERT_EQ(lchown((shared + "/dir").c_str(), c.linkOwner, c.linkOwner), 0);
    const std::string result = inChild([&]() -> std::string {
      if (setgid(65534) != 0 || setuid(65534) != 0) return "SKIP";
      if (chdir(path("here").c_str()) != 0 || setenv("HOME", path("home").c_str(), 1) != 0) return "set-up failed";
      EditorState state;
      ScriptedConsole console;
      state.session.console = &console;
      state.session.textFileName = shared + "/dir/sub/form.txt";
      buildForm(state, kForm);
      state.document.modified = true;
      installEmergencyExits(state);
      try {
        hangUp(state, SIGHUP);
      } catch (const ProgramEnded&) {
      }
      const std::string folder = path(c.expected);
      const std::string line = "kelmet: the unsaved form was written to " + folder + "/KMT1.ABR and " + folder +
                               "/KMT2.ABR; to reopen it: kelmet " + folder + "/KMT1.ABR\n";
      if (console.errors != line) return "error stream: " + console.errors;
      for (const char* other : {"here", "home", "docs/sub"})
        if (std::filesystem::exists(path(other) + "/KMT1.ABR") != (std::string(other) == c.expected))
          return std::string("wrong dump in ") + other;
      return "";
    });
    if (result == "SKIP") GTEST_SKIP() << "cannot become nobody";
    EXPECT_EQ(result, "");
    for (const char* folder : {"home", "docs/sub"}) {
      std::filesystem::remove(path(folder) + "/KMT1.ABR");
      std::filesystem::remove(path(folder) + "/KMT2.ABR");
    }
  }
}

}  // namespace
}  // namespace kelmet::testing
