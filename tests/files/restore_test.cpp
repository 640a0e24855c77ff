// kelmet --restore [--force] DUMP FORM, run as the program: the dump's pair
// becomes the form's pair byte for byte through the safe save (nothing of the
// save left behind), refused when the form was changed after the dump was
// written, and restored all the same with --force.
#include <sys/stat.h>

#include <filesystem>

#include "tests/files/files_fixture.h"
#include "tests/zorvan/program_runner.h"

namespace kelmet::testing {
namespace {

const std::vector<FormLine> kOld = {{"Name:__", "3330000", 0}, {"Total", "22222", 2}};
const std::vector<FormLine> kDumped = {{"Name:Anna", "333330000", 0}, {"", "", 1}, {"Total 5", "2222200", 0}};

zorvan::testing::RunResult restore(const std::string& folder, const std::vector<std::string>& args) {
  zorvan::testing::RunOptions options;
  options.program = KELMET_BINARY_DIR "/kelmet/kelmet";
  return zorvan::testing::runProgram(folder, args, options);
}

// Moves a file's modification time by seconds from now.
void touch(const std::string& file, int seconds) {
  timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec += seconds;
  times[1] = times[0];
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

class Restore : public FilesTest {
 protected:
  // The form written a minute before its dump (numbered n, 0 for none).
  void prepare(int n) {
    for (const std::string& name : listing()) std::filesystem::remove_all(path(name));
    writeFile(path("form.txt"), formText(kOld));
    writeFile(path("form.kmt"), formAttributes(kOld));
    touch(path("form.txt"), -60);
    touch(path("form.kmt"), -60);
    const std::string number = n == 0 ? "" : "-" + std::to_string(n);
    writeFile(path("KMT1" + number + ".ABR"), formText(kDumped));
    writeFile(path("KMT2" + number + ".ABR"), formAttributes(kDumped));
  }
};

TEST_F(Restore, TheDumpBecomesTheFormsPairByteForByte) {
  const struct {
    const char* what;
    int number;
    std::string form;  // the form's name (new: it does not exist yet)
  } cases[] = {{"KMT1.ABR over the form", 0, "form.txt"},
               {"a numbered dump", 3, "form.txt"},
               {"into a form that does not exist yet", 0, "new.txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    prepare(c.number);
    const std::string dump = c.number == 0 ? "KMT1.ABR" : "KMT1-" + std::to_string(c.number) + ".ABR";
    const auto run = restore(dir, {"--restore", dump, c.form});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "");
    const std::string stem = c.form.substr(0, c.form.find('.'));
    EXPECT_EQ(readFile(path(c.form)), formText(kDumped));
    EXPECT_EQ(readFile(path(stem + ".kmt")), formAttributes(kDumped));
    // Nothing of the save is left, and the dump stays where it is.
    EXPECT_EQ(listing().size(), c.form == "form.txt" ? 4u : 6u);
    EXPECT_EQ(readFile(path(dump)), formText(kDumped));
  }
}

TEST_F(Restore, AFormChangedAfterTheDumpIsRefusedUnlessForced) {
  for (const char* changed : {"form.txt", "form.kmt"}) {
    SCOPED_TRACE(changed);
    prepare(0);
    touch(path(changed), 60);
    const std::string before = snapshot();
    const auto refused = restore(dir, {"--restore", "KMT1.ABR", "form.txt"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "kelmet: form.txt: changed after KMT1.ABR was written; nothing restored (--force "
                           "restores it anyway)\n");
    EXPECT_EQ(snapshot(), before);
    const auto forced = restore(dir, {"--restore", "--force", "KMT1.ABR", "form.txt"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(readFile(path("form.txt")), formText(kDumped));
    EXPECT_EQ(readFile(path("form.kmt")), formAttributes(kDumped));
  }
}

TEST_F(Restore, WrongUseIsAUsageErrorAndAMissingDumpIsSaid) {
  prepare(0);
  const struct {
    std::vector<std::string> args;
    int status;
    std::string firstLine;
  } cases[] = {
      {{"--restore", "KMT1.ABR"}, 2, "kelmet: --restore needs a dump and a form"},
      {{"--force", "form.txt"}, 2, "kelmet: --force goes only with --restore"},
      {{"--restore", "KMT9.ABR", "form.txt"}, 1, "kelmet: KMT9.ABR: No such file or directory"},
  };
  const std::string before = snapshot();
  for (const auto& c : cases) {
    const auto run = restore(dir, c.args);
    EXPECT_EQ(run.status, c.status) << c.firstLine;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.firstLine);
  }
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace kelmet::testing
