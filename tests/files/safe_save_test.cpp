// Saving never destroys what is on disk: real failures (a file-size limit, a full
// device, an unwritable folder, no room to rewrite a hard-linked file) leave both
// old files byte-identical, the form modified and no temporary file behind; links,
// permissions and owners survive a successful save.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "kelmet/files/form_files.h"
#include "tests/files/files_fixture.h"

namespace kelmet::testing {
namespace {

constexpr char kSkip[] = "SKIP: ";

const std::vector<FormLine> kOldForm = {{"Name:__", "3330000", 0}, {"Total", "22222", 2}};

// A form of about `bytes` bytes of text.
std::vector<FormLine> newForm(std::size_t bytes) {
  std::vector<FormLine> lines;
  for (std::size_t size = 0; size < bytes; size += 102)
    lines.push_back({std::string(40, 'h') + std::string(60, '_'), std::string(40, '3') + std::string(60, '0'), 0});
  return lines;
}

class SafeSave : public FilesTest {
 protected:
  // The old form's two files in folder (default: the test's folder).
  void writeOldForm(const std::string& folder) {
    writeFile(folder + "/form.txt", formText(kOldForm));
    writeFile(folder + "/form.kmt", formAttributes(kOldForm));
  }
  // A save of a new form that must fail and change nothing in folder.
  // With expectedError, the reason the save gives must be that one.
  static std::string failingSave(const std::string& folder, std::size_t bytes, const std::string& snapshotBefore,
                                 const std::function<std::string()>& snapshotNow, int expectedError = 0) {
    EditorState state;
    buildForm(state, newForm(bytes));
    state.document.modified = true;
    if (saveForm(state, folder + "/form.txt", folder + "/form.kmt")) return "saveForm succeeded";
    if (!state.document.modified) return "the form is no longer modified";
    if (expectedError != 0 && state.session.saveError != expectedError)
      return std::string("the reason given is ") + std::strerror(state.session.saveError);
    const std::string after = snapshotNow();
    if (after != snapshotBefore) return "the folder changed:\n" + snapshotBefore + "---\n" + after;
    return "";
  }
  std::string failingSaveHere(std::size_t bytes) {
    const std::string before = snapshot();
    return failingSave(dir, bytes, before, [this] { return snapshot(); });
  }
  // Runs body(device) in a child, with a 64 KiB device mounted on <dir>/device
  // that holds the old form; the test is skipped where no device can be mounted.
  void expectOnSmallDevice(const std::function<std::string(const std::string& device)>& body);
};

// Mounts a small tmpfs (bytes in size) on folder in a mount namespace of the
// calling (child) process; a message starting with kSkip when that is not allowed.
// A plain user may still mount a tmpfs in a user namespace of its own, with its
// own ids mapped to themselves, so that owners and permission checks stay as
// they are outside.
bool enterOwnUserNamespace() {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  auto put = [](const char* file, const std::string& text) {
    const int fd = open(file, O_WRONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0) close(fd);
    return ok;
  };
  return put("/proc/self/setgroups", "deny") && put("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
         put("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

std::string mountSmallDevice(const std::string& folder, std::size_t bytes) {
  if (unshare(CLONE_NEWNS) != 0 && (geteuid() == 0 || !enterOwnUserNamespace()))
    return std::string(kSkip) + "no mount namespace (" + std::strerror(errno) + ")";
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return std::string(kSkip) + "mount --make-private";
  const std::string options = "size=" + std::to_string(bytes);
  if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
    return std::string(kSkip) + "cannot mount a tmpfs (" + std::strerror(errno) + ")";
  return "";
}

void expectOrSkip(const std::string& message) {
  if (message.rfind(kSkip, 0) == 0) GTEST_SKIP() << message;
  EXPECT_EQ(message, "");
}

void SafeSave::expectOnSmallDevice(const std::function<std::string(const std::string& device)>& body) {
  const std::string device = path("device");
  ASSERT_EQ(mkdir(device.c_str(), 0755), 0);
  expectOrSkip(inChild([&] {
    const std::string mounted = mountSmallDevice(device, 64 * 1024);
    if (!mounted.empty()) return mounted;
    writeOldForm(device);
    return body(device);
  }));
}

// The program ignores SIGXFSZ from its start (the size-limit tests of the
// program itself show it), so that a file-size limit is a write that fails with
// EFBIG: the save says so and leaves the old files.
TEST_F(SafeSave, FileSizeLimitLeavesTheOldFiles) {
  writeOldForm(dir);
  expectOrSkip(inChild([this] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit failed");
    const std::string before = snapshot();
    return failingSave(dir, 20000, before, [this] { return snapshot(); }, EFBIG);
  }));
}

TEST_F(SafeSave, FullDeviceLeavesTheOldFiles) {
  expectOnSmallDevice([](const std::string& device) {
    const std::string before = snapshotFolder(device);
    return failingSave(device, 200000, before, [&] { return snapshotFolder(device); }, ENOSPC);
  });
}

TEST_F(SafeSave, NoRoomToRewriteAHardLinkedFileLeavesIt) {
  expectOnSmallDevice([](const std::string& device) {
    if (link((device + "/form.txt").c_str(), (device + "/other.txt").c_str()) != 0) return std::string("link");
    // Fill the device, then give back exactly nine pages: room for the new temps
    // (seven pages) but not for growing the linked file by five more.
    const int filler = open((device + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
    const std::string page(4096, 'f');
    off_t filled = 0;
    while (write(filler, page.data(), page.size()) == static_cast<ssize_t>(page.size())) filled += 4096;
    if (ftruncate(filler, filled - 9 * 4096) != 0) return std::string("ftruncate");
    close(filler);
    errno = 0;  // the filling's ENOSPC must not pass for the save's reason
    const std::string before = snapshotFolder(device);
    // The reason is the full disk (the info line says "Нет места на диске").
    return failingSave(device, 6 * 4096 - 300, before, [&] { return snapshotFolder(device); }, ENOSPC);
  });
}

// In a folder the user may not write, a form the user may write is saved in place
// (the only way; its inode stays), and one the user may not write is refused and
// left as it was. Root writes anywhere, so as root the save runs as nobody, in a
// folder of root's, on files given to nobody or kept by root.
TEST_F(SafeSave, UnwritableFolderSavesAWritableFormInPlaceAndRefusesAReadOnlyOne) {
  for (const bool formWritable : {true, false}) {
    SCOPED_TRACE(formWritable ? "the form is writable" : "the form is read-only");
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    std::filesystem::remove(path("form.txt"));
    std::filesystem::remove(path("form.kmt"));
    writeOldForm(dir);
    struct stat before {};
    ASSERT_EQ(stat(path("form.txt").c_str(), &before), 0);
    const bool root = geteuid() == 0;
    for (const char* name : {"form.txt", "form.kmt"}) {
      if (root && formWritable) {
        ASSERT_EQ(chown(path(name).c_str(), 65534, 65534), 0);
      }
      if (!root && !formWritable) {
        ASSERT_EQ(chmod(path(name).c_str(), 0444), 0);
      }
    }
    ASSERT_EQ(chmod(dir.c_str(), root ? 0755 : 0555), 0);
    expectOrSkip(inChild([&]() -> std::string {
      if (root && (setgid(65534) != 0 || setuid(65534) != 0)) return std::string(kSkip) + "cannot become nobody";
      if (!formWritable) return failingSaveHere(2000);
      const std::vector<FormLine> lines = newForm(2000);
      EditorState state;
      buildForm(state, lines);
      state.document.modified = true;
      if (!saveForm(state, path("form.txt"), path("form.kmt"))) return "the save failed: " + std::string(std::strerror(state.session.saveError));
      if (readFile(path("form.txt")) != formText(lines) || readFile(path("form.kmt")) != formAttributes(lines))
        return "the form was not written";
      struct stat after {};
      if (stat(path("form.txt").c_str(), &after) != 0 || after.st_ino != before.st_ino) return "not saved in place";
      if (listing() != std::vector<std::string>{"form.kmt", "form.txt"}) return "something was left in the folder";
      return "";
    }));
    chmod(dir.c_str(), 0755);
  }
}

TEST_F(SafeSave, RefusesTargetsItMustNotReplace) {
  writeOldForm(dir);
  ASSERT_EQ(mkdir(path("dir.kmt").c_str(), 0755), 0);
  ASSERT_EQ(symlink("form.txt", path("same.kmt").c_str()), 0);
  const std::string before = snapshot();
  const std::pair<const char*, const char*> cases[] = {
      {"dir.kmt", "the attribute name is a folder"},
      {"same.kmt", "the attribute name reaches the text file"},
  };
  for (const auto& [attributeName, why] : cases) {
    EditorState state;
    buildForm(state, newForm(500));
    state.document.modified = true;
    EXPECT_FALSE(saveForm(state, path("form.txt"), path(attributeName))) << why;
    EXPECT_TRUE(state.document.modified) << why;
    EXPECT_EQ(snapshot(), before) << why;
  }
}

struct Saved {
  std::string text;
  std::string attributes;
};

// Saves a new form under the two names and returns what it should have written.
Saved saveNewForm(const std::string& textName, const std::string& attributeName) {
  const std::vector<FormLine> lines = newForm(300);
  EditorState state;
  buildForm(state, lines);
  state.document.modified = true;
  EXPECT_TRUE(saveForm(state, textName, attributeName));
  EXPECT_FALSE(state.document.modified);
  return {formText(lines), formAttributes(lines)};
}

TEST_F(SafeSave, KeepsModeAndOwner) {
  writeOldForm(dir);
  ASSERT_EQ(chmod(path("form.txt").c_str(), 0640), 0);
  ASSERT_EQ(chmod(path("form.kmt").c_str(), 0604), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(path("form.txt").c_str(), 65534, 65534), 0);
  }
  const Saved saved = saveNewForm(path("form.txt"), path("form.kmt"));
  EXPECT_EQ(readFile(path("form.txt")), saved.text);
  struct stat text {};
  struct stat attributes {};
  ASSERT_EQ(stat(path("form.txt").c_str(), &text), 0);
  ASSERT_EQ(stat(path("form.kmt").c_str(), &attributes), 0);
  EXPECT_EQ(text.st_mode & 07777, 0640u);
  EXPECT_EQ(attributes.st_mode & 07777, 0604u);
  if (root) {
    EXPECT_EQ(text.st_uid, 65534u);
    EXPECT_EQ(text.st_gid, 65534u);
  }
  EXPECT_EQ(listing(), (std::vector<std::string>{"form.kmt", "form.txt"}));
}

TEST_F(SafeSave, SymbolicLinksKeepPointingAtTheirUpdatedTargets) {
  ASSERT_EQ(mkdir(path("real").c_str(), 0755), 0);
  writeOldForm(path("real"));
  ASSERT_EQ(symlink("real/form.txt", path("link.txt").c_str()), 0);
  ASSERT_EQ(symlink(path("real/form.kmt").c_str(), path("link.kmt").c_str()), 0);  // absolute
  ASSERT_EQ(symlink("real/new.kmt", path("dangling.kmt").c_str()), 0);

  Saved saved = saveNewForm(path("link.txt"), path("link.kmt"));
  EXPECT_TRUE(std::filesystem::is_symlink(path("link.txt")));
  EXPECT_TRUE(std::filesystem::is_symlink(path("link.kmt")));
  EXPECT_EQ(readFile(path("real/form.txt")), saved.text);
  EXPECT_EQ(readFile(path("real/form.kmt")), saved.attributes);

  // A link to a file that does not exist yet: the file is made where it points.
  saved = saveNewForm(path("link.txt"), path("dangling.kmt"));
  EXPECT_TRUE(std::filesystem::is_symlink(path("dangling.kmt")));
  EXPECT_EQ(readFile(path("real/new.kmt")), saved.attributes);

  EXPECT_EQ(listing(), (std::vector<std::string>{"dangling.kmt", "link.kmt", "link.txt", "real"}));
  EXPECT_EQ(listFolder(path("real")), (std::vector<std::string>{"form.kmt", "form.txt", "new.kmt"}));
}

TEST_F(SafeSave, HardLinkedFileStaysOneFile) {
  writeOldForm(dir);
  ASSERT_EQ(link(path("form.txt").c_str(), path("other.txt").c_str()), 0);
  struct stat before {};
  ASSERT_EQ(stat(path("form.txt").c_str(), &before), 0);
  const Saved saved = saveNewForm(path("form.txt"), path("form.kmt"));
  struct stat after {};
  ASSERT_EQ(stat(path("form.txt").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(readFile(path("form.txt")), saved.text);
  EXPECT_EQ(readFile(path("other.txt")), saved.text);
  EXPECT_EQ(readFile(path("form.kmt")), saved.attributes);
  EXPECT_EQ(listing(), (std::vector<std::string>{"form.kmt", "form.txt", "other.txt"}));

  // Shrinking in place cuts the old tail off.
  EditorState state;
  buildForm(state, {{"x", "0", 0}});
  state.document.modified = true;
  ASSERT_TRUE(saveForm(state, path("other.txt"), path("form.kmt")));
  EXPECT_EQ(readFile(path("form.txt")), "x");
}

}  // namespace
}  // namespace kelmet::testing
