// Under a file-size limit (ulimit -f) a write that passes it fails with EFBIG,
// since the program ignores SIGXFSZ from its start: the editor's save says
// "Бланк слишком велик" and keeps the form modified, the dump says that it could
// not be written, a task says why, and none of them leaves a file behind.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>

#include "kelmet/files/emergency.h"
#include "kelmet/io/key_code.h"
#include "tests/files/files_fixture.h"
#include "tests/support/scripted_console.h"
#include "tests/zorvan/program_runner.h"

namespace kelmet::testing {
namespace {

constexpr rlim_t kLimit = 4096;

// A form of about `bytes` bytes, larger than the limit.
std::vector<FormLine> largeForm(std::size_t bytes) {
  std::vector<FormLine> lines;
  for (std::size_t size = 0; size < bytes; size += 52)
    lines.push_back({std::string(20, 'h') + std::string(30, '_'), std::string(20, '2') + std::string(30, '0'), 0});
  return lines;
}

// In the child: the program's start-up handling of SIGXFSZ, then the limit.
bool limitFileSize() {
  signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{kLimit, kLimit};
  return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

class SizeLimit : public FilesTest {};

TEST_F(SizeLimit, TheEditorsSaveSaysTheFormIsTooLargeAndLeavesTheOldFiles) {
  EditorHarness h;
  h.writeForm(largeForm(20000));
  const std::string before = snapshotFolder(h.dir);
  const std::string result = inChild([&]() -> std::string {
    if (!limitFileSize()) return "setrlimit failed";
    h.console.type("x");
    h.console.press(keys::kF2);
    if (h.start()) return "the editor ended";
    if (!h.state.document.modified) return "the form is no longer modified";
    if (h.console.rowText(1).substr(1, 19) != cp866("Бланк слишком велик"))
      return "info line: " + h.console.rowText(1);
    return snapshotFolder(h.dir) == before ? "" : "the folder changed: " + snapshotFolder(h.dir).substr(0, 200);
  });
  EXPECT_EQ(result, "");
}

TEST_F(SizeLimit, TheDumpSaysItCouldNotBeWrittenAndLeavesNothing) {
  for (const char* folder : {"here", "home"}) ASSERT_EQ(mkdir(path(folder).c_str(), 0755), 0);
  const std::string result = inChild([&]() -> std::string {
    if (!limitFileSize() || chdir(path("here").c_str()) != 0 || setenv("HOME", path("home").c_str(), 1) != 0)
      return "set-up failed";
    EditorState state;
    ScriptedConsole console;
    state.session.console = &console;
    installEmergencyExits(state);
    state.session.textFileName = "form.txt";
    buildForm(state, largeForm(20000));
    state.document.modified = true;
    try {
      hangUp(state, SIGHUP);
    } catch (const ProgramEnded&) {
    }
    return console.errors == "kelmet: the unsaved form could not be written anywhere: its changes are lost\n"
               ? ""
               : "error stream: " + console.errors;
  });
  EXPECT_EQ(result, "");
  EXPECT_EQ(listFolder(path("here")), std::vector<std::string>{});
  EXPECT_EQ(listFolder(path("home")), std::vector<std::string>{});
}

// The program itself, started with the default action of SIGXFSZ (which would
// kill it) under the shell's ulimit -f: putting back a dump larger than the limit
// fails with its reason, and the form and its folder are as they were.
TEST_F(SizeLimit, TheProgramTakesTheLimitAsAWriteErrorAndSaysSo) {
  writeFile(path("KMT1.ABR"), formText(largeForm(20000)));
  writeFile(path("KMT2.ABR"), formAttributes(largeForm(20000)));
  writeFile(path("form.txt"), "old");
  writeFile(path("form.kmt"), std::string(1, '\0'));
  utimensat(AT_FDCWD, path("form.txt").c_str(), nullptr, 0);
  const std::string before = snapshot();
  zorvan::testing::RunOptions options;
  options.program = "/bin/sh";
  // ulimit -f counts blocks of 512 bytes.
  const zorvan::testing::RunResult run = zorvan::testing::runProgram(
      dir, {"-c", "ulimit -f 8 && exec \"$0\" \"$@\"", KELMET_BINARY_DIR "/kelmet/kelmet", "--restore", "--force",
            "KMT1.ABR", "form.txt"},
      options);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kelmet: form.txt: cannot be written: File too large\n");
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace kelmet::testing
