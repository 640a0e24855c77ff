// The journal's format may change safely: the bytes of a version-2 journal, as
// an editor of that version writes them, are rolled forward by every later
// editor; a journal of a version this program does not know is left as it is,
// with the temporaries of the editor that wrote it, and named on the error
// stream: its own editor may still need it to finish a save.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>

#include "kelmet/files/save_owner.h"
#include "kelmet/files/save_recovery.h"
#include "tests/files/files_fixture.h"

namespace kelmet::testing {
namespace {

using Outcome = InterruptedSave::Outcome;

const std::vector<FormLine> kOld = {{"Name:__", "3330000", 0}, {"Total", "22222", 2}};
const std::vector<FormLine> kNew = {{"nnnnnnnnnnnn____", "2222222222221111", 0}, {"", "", 3}, {"x", "1", 0}};

// The version-2 layout, spelled out here on its own (not with the editor's
// encoder), so that a change of the format shows: every number little-endian,
// every string its length (4 bytes) and its bytes.
class Bytes {
 public:
  Bytes& number(std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) text_.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    return *this;
  }
  Bytes& string(const std::string& s) {
    number(s.size(), 4);
    text_ += s;
    return *this;
  }
  Bytes& raw(const std::string& s) {
    text_ += s;
    return *this;
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

std::uint64_t fnv1a(const std::string& bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// "KELMETJ" 02, the body's length, the body, the checksum over all before it.
std::string versionTwoJournal(const std::string& body) {
  Bytes head;
  head.raw(std::string("KELMETJ\x02", 8)).number(body.size(), 4).raw(body);
  return head.text() + Bytes().number(fnv1a(head.text()), 8).text();
}

// An owner that has ended and been reaped: a process of this boot that runs no more.
struct DeadOwner {
  std::string bootId = currentSaveOwner().bootId;
  pid_t pid;
  std::uint64_t startTime = 12345;
  DeadOwner() {
    pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
  }
  std::string tag(const char* random) const {
    return bootId.substr(0, 8) + "-" + std::to_string(pid) + "-" + std::to_string(startTime) + "-" + random;
  }
};

class JournalVersions : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    writeFile(path("form.txt"), formText(kOld));
    writeFile(path("form.kmt"), formAttributes(kOld));
    textTemp = path(".kelmet-" + owner.tag("00112233445566aa") + ".tmp");
    attributeTemp = path(".kelmet-" + owner.tag("00112233445566bb") + ".tmp");
    journal = path(".form.txt.kelmet-" + owner.tag("00112233445566cc") + ".journal");
    writeFile(textTemp, formText(kNew));
    writeFile(attributeTemp, formAttributes(kNew));
  }
  // One entry: R (renamed over the target), the temporary, the target, the new
  // size, the temporary's device, inode and owner, and the target as it was.
  std::string entry(const std::string& temp, const std::string& target) const {
    struct stat t {};
    struct stat before {};
    EXPECT_EQ(stat(temp.c_str(), &t), 0);
    EXPECT_EQ(stat(target.c_str(), &before), 0);
    Bytes e;
    e.number('R', 1).string(temp).string(target).number(static_cast<std::uint64_t>(t.st_size), 8);
    e.number(t.st_dev, 8).number(t.st_ino, 8).number(t.st_uid, 4);
    e.number(1, 1).number(before.st_dev, 8).number(before.st_ino, 8);
    e.number(static_cast<std::uint64_t>(before.st_size), 8);
    e.number(static_cast<std::uint64_t>(before.st_mtim.tv_sec), 8);
    e.number(static_cast<std::uint64_t>(before.st_mtim.tv_nsec), 8);
    return e.text();
  }
  // The body: the owner (boot id, pid, start time), the number of entries, the entries.
  std::string body() const {
    Bytes b;
    b.string(owner.bootId).number(static_cast<std::uint64_t>(owner.pid), 8).number(owner.startTime, 8).number(2, 4);
    return b.text() + entry(textTemp, path("form.txt")) + entry(attributeTemp, path("form.kmt"));
  }

  DeadOwner owner;
  std::string textTemp, attributeTemp, journal;
};

TEST_F(JournalVersions, AVersionTwoJournalIsRolledForward) {
  writeFile(journal, versionTwoJournal(body()));
  const InterruptedSave seen = finishInterruptedSave(path("form.txt"), path("form.kmt"));
  EXPECT_EQ(seen.outcome, Outcome::completed) << seen.line;
  EXPECT_EQ(readFile(path("form.txt")), formText(kNew));
  EXPECT_EQ(readFile(path("form.kmt")), formAttributes(kNew));
  EXPECT_EQ(listing(), (std::vector<std::string>{"form.kmt", "form.txt"}));
}

// A later format (version 3) and an earlier one (version 1) alike: the journal,
// its editor's temporaries and the form stay as they are, and the start says
// which journal it left; the editor says so too on the error stream.
TEST_F(JournalVersions, AJournalOfAnotherVersionIsLeftAloneWithItsTemporariesAndNamed) {
  for (const char version : {'\x03', '\x01'}) {
    SCOPED_TRACE(static_cast<int>(version));
    std::string bytes = versionTwoJournal(body());
    bytes[7] = version;
    writeFile(journal, bytes);
    const std::string before = snapshot();
    const InterruptedSave seen = finishInterruptedSave(path("form.txt"), path("form.kmt"));
    EXPECT_EQ(seen.outcome, Outcome::none);
    EXPECT_EQ(seen.leftAlone, std::vector<std::string>{journal + ": a save journal of a format this kelmet does not "
                                                                 "read; left as it is, with its temporaries"});
    EXPECT_EQ(snapshot(), before);
  }
  EditorHarness h;
  h.writeForm(kOld);
  const std::string other = h.dir + "/.form.txt.kelmet-" + owner.tag("00112233445566dd") + ".journal";
  const std::string temp = h.dir + "/.kelmet-" + owner.tag("00112233445566ee") + ".tmp";
  writeFile(other, std::string("KELMETJ\x07 a later editor's record", 32));
  writeFile(temp, "its copy");
  EXPECT_FALSE(h.start());
  EXPECT_EQ(h.console.errors, "kelmet: " + other + ": a save journal of a format this kelmet does not read; left as it "
                              "is, with its temporaries\n");
  EXPECT_EQ(readFile(temp), "its copy");
  EXPECT_EQ(readFile(other)->size(), 32u);
}

}  // namespace
}  // namespace kelmet::testing
