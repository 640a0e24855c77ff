// What a hostile file system may hold under a form's names: links planted by
// another user in a shared folder, an attribute file that exists but cannot be
// read, FIFOs and devices, a form past what the counters hold. Each refuses the
// form with a reason (or, for a save, fails it) instead of hanging, losing the
// field markings or writing through the link.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "kelmet/files/form_files.h"
#include "kelmet/files/open_form.h"
#include "tests/files/files_fixture.h"

namespace kelmet::testing {
namespace {

constexpr char kPlanted[] = ": a symbolic link in a shared folder that belongs to another user (not followed)";
const std::vector<FormLine> kForm = {{"Name:__", "3330000", 0}};

class HostileFiles : public FilesTest {
 protected:
  // A sticky, world-writable folder like /tmp, with the user's form in it.
  std::string sharedFolder() {
    const std::string shared = path("shared");
    EXPECT_EQ(mkdir(shared.c_str(), 0777), 0);
    EXPECT_EQ(chmod(shared.c_str(), 01777), 0);
    return shared;
  }
};

// The kernel's rule, which the editor applies itself: a link another user planted
// in a sticky world-writable folder is not followed, for the text file, the
// attribute file and the save alike; the user's own links there are.
TEST_F(HostileFiles, ALinkPlantedByAnotherUserInASharedFolderIsNotFollowed) {
  const std::string shared = sharedFolder();
  writeFile(path("victim"), "precious");
  writeFile(shared + "/form.txt", formText(kForm));
  writeFile(shared + "/mine.txt", formText(kForm));
  ASSERT_EQ(symlink(path("victim").c_str(), (shared + "/mine.kmt").c_str()), 0);
  EXPECT_TRUE(openForm(shared + "/mine.txt", shared + "/mine.kmt")) << "the user's own link is followed";

  if (geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user (lchown)";
  ASSERT_EQ(symlink(path("victim").c_str(), (shared + "/form.kmt").c_str()), 0);
  ASSERT_EQ(lchown((shared + "/form.kmt").c_str(), 65534, 65534), 0);
  ASSERT_EQ(symlink(path("victim").c_str(), (shared + "/planted.txt").c_str()), 0);
  ASSERT_EQ(lchown((shared + "/planted.txt").c_str(), 65534, 65534), 0);

  FormOpening form = openForm(shared + "/form.txt", shared + "/form.kmt");
  EXPECT_EQ(form.refusal, shared + "/form.kmt" + kPlanted);
  form = openForm(shared + "/planted.txt", shared + "/planted.kmt");
  EXPECT_EQ(form.refusal, shared + "/planted.txt" + kPlanted);

  EditorState state;
  buildForm(state, kForm);
  state.document.modified = true;
  EXPECT_FALSE(saveForm(state, shared + "/form.txt", shared + "/form.kmt"));
  EXPECT_EQ(readFile(path("victim")), "precious");
  EXPECT_TRUE(std::filesystem::is_symlink(shared + "/form.kmt"));

  // The folder's owner may plant links there: they are followed.
  ASSERT_EQ(chown(shared.c_str(), 65534, 65534), 0);
  EXPECT_TRUE(openForm(shared + "/form.txt", shared + "/form.kmt"));
}

// Only a missing attribute file means "no attributes"; one that exists and cannot
// be read refuses the form, which a save would otherwise strip of its fields.
TEST_F(HostileFiles, AnAttributeFileThatCannotBeReadRefusesTheForm) {
  writeFile(path("form.txt"), formText(kForm));
  ASSERT_EQ(mkdir(path("form.kmt").c_str(), 0755), 0);
  EXPECT_EQ(openForm(path("form.txt"), path("form.kmt")).refusal, path("form.kmt") + ": Is a directory");
  std::filesystem::remove(path("form.kmt"));

  writeFile(path("form.kmt"), formAttributes(kForm));
  ASSERT_EQ(chmod(path("form.kmt").c_str(), 0), 0);
  const std::string refusal = inChild([&] {
    // Root reads anything: the open runs as nobody, on files nobody owns.
    if (geteuid() == 0) {
      if (chown(path("form.txt").c_str(), 65534, 65534) != 0 || chown(dir.c_str(), 65534, 65534) != 0 ||
          setgid(65534) != 0 || setuid(65534) != 0)
        return std::string("SKIP");
    }
    return openForm(path("form.txt"), path("form.kmt")).refusal;
  });
  if (refusal == "SKIP") GTEST_SKIP() << "cannot become nobody";
  EXPECT_EQ(refusal, path("form.kmt") + ": Permission denied");
}

// A FIFO, a device or a socket is refused at once, without waiting for a writer
// or reading /dev/zero until memory runs out.
TEST_F(HostileFiles, SpecialFilesAreRefusedWithoutWaiting) {
  ASSERT_EQ(mkfifo(path("fifo.txt").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(path("form.kmt").c_str(), 0644), 0);
  writeFile(path("form.txt"), formText(kForm));
  const std::pair<std::string, std::string> cases[] = {
      {path("fifo.txt"), path("fifo.txt") + ": not a regular file"},
      {path("form.txt"), path("form.kmt") + ": not a regular file"},
      {"/dev/zero", "/dev/zero: not a regular file"},
      {"/dev/null", "/dev/null: not a regular file"},
  };
  for (const auto& [name, why] : cases) {
    const auto start = std::chrono::steady_clock::now();
    // A blocking open would hang here: the child is ended by the alarm.
    const std::string refusal = inChild([&] {
      alarm(10);
      return openForm(name, attributeFileNameFor(name)).refusal;
    });
    EXPECT_EQ(refusal, why);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << name;
  }
}

// A form larger than the counters hold is refused at the open, and one that grows
// past them while it is read is refused too (the limit is made small here).
TEST_F(HostileFiles, AFormPastTheCountersIsRefused) {
  writeFile(path("form.txt"), std::string(100, 'x'));
  EXPECT_EQ(openForm(path("form.txt"), path("form.kmt"), 99).refusal,
            path("form.txt") + ": too large for the editor (more than 99 bytes)");
  EXPECT_TRUE(openForm(path("form.txt"), path("form.kmt"), 100));

  EditorState state;
  state.document.counterLimit = 50;
  state.session.textFileName = path("form.txt");
  state.session.attributeFileName = path("form.kmt");
  FormOpening form = openForm(state.session.textFileName, state.session.attributeFileName);
  createStore(state);
  EXPECT_FALSE(loadForm(state, form));
  EXPECT_EQ(form.refusal, path("form.txt") + ": too large for the editor (more than 50 bytes)");
}

}  // namespace
}  // namespace kelmet::testing
