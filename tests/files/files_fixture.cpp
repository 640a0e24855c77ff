// The form-file tests' fixture and helpers.
#include "tests/files/files_fixture.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "kelmet/files/form_files.h"
#include "kelmet/files/open_form.h"

namespace kelmet::testing {

// Gives each test a scratch folder and a private XDG_STATE_HOME, and supplies helpers that list
// folders, load forms and run code in a child process. SetUp makes the test's folder before the
// state home, and TearDown undoes them in reverse. The environment variable belongs to the whole
// process, so the constructor remembers its old value and the destructor puts it back, or unsets
// it if there was none.
ScratchStateHome::ScratchStateHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kelmet_state_XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  home = pattern;
  if (const char* now = std::getenv("XDG_STATE_HOME")) previous_ = now;
  setenv("XDG_STATE_HOME", home.c_str(), 1);
}

ScratchStateHome::~ScratchStateHome() {
  if (previous_) setenv("XDG_STATE_HOME", previous_->c_str(), 1);
  else unsetenv("XDG_STATE_HOME");
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
}

void FilesTest::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kelmet_files_XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir = pattern;
  stateHome.emplace();
}

void FilesTest::TearDown() {
  stateHome.reset();
  std::error_code ignored;
  // A test may have taken the owner's write permission from the folder, and without it remove_all
  // could not delete the entries inside.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                               ignored);
  std::filesystem::remove_all(dir, ignored);
}

std::vector<std::string> listFolder(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string snapshotFolder(const std::string& dir) {
  std::string all;
  for (const std::string& name : listFolder(dir)) {
    all += name + ":";
    const std::string full = dir + "/" + name;
    // Links are tested first because is_regular_file follows them: a link to a file would
    // otherwise be recorded as that file's bytes.
    if (std::filesystem::is_symlink(full)) all += "-> " + std::filesystem::read_symlink(full).string();
    else if (std::filesystem::is_regular_file(full)) all += readFile(full).value_or("?");
    all += "\n";
  }
  return all;
}

bool loadFiles(EditorState& state, const std::string& textPath, const std::optional<std::string>& attributePath) {
  state.session.textFileName = textPath;
  state.session.attributeFileName = attributePath.value_or(attributeFileNameFor(textPath));
  FormOpening form = openForm(state.session.textFileName, state.session.attributeFileName, state.document.counterLimit);
  if (!form) return false;
  state.session.textPlace = std::move(form.textPlace);
  state.session.attributePlace = std::move(form.attributePlace);
  createStore(state);
  return loadForm(state, form);
}

std::uint64_t processStartTime(pid_t pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat").value_or("");
  // The command name in parentheses may itself hold blanks or a ")", so counting starts after the
  // last one, at the blank before field 3. Nineteen steps then reach the blank before field 22.
  std::size_t at = stat.rfind(')') + 1;
  for (int field = 3; field < 22; ++field) at = stat.find(' ', at + 1);
  return std::stoull(stat.substr(at + 1));
}

std::string inChild(const std::function<std::string()>& body) {
  int channel[2];
  if (pipe(channel) != 0) return "pipe failed";
  // Output still buffered at the fork would be copied into the child and could appear twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    close(channel[0]);
    std::string message;
    try {
      message = body();
    } catch (...) {
      message = "the child threw";
    }
    std::size_t done = 0;
    while (done < message.size()) {
      const ssize_t n = write(channel[1], message.data() + done, message.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    // Leaves without unwinding or exit handlers, so the child never runs the fixture's clean-up on
    // folders the parent still uses.
    _exit(0);
  }
  // While the parent held its own write end, read would never report the end of the message.
  // Reading comes before waitpid so that a message larger than the pipe cannot block both
  // processes.
  close(channel[1]);
  std::string message;
  char buffer[512];
  for (;;) {
    const ssize_t n = read(channel[0], buffer, sizeof buffer);
    if (n <= 0) break;
    message.append(buffer, static_cast<std::size_t>(n));
  }
  close(channel[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return "child killed by signal " + std::to_string(WTERMSIG(status)) + " " + message;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "child ended with status " + std::to_string(WEXITSTATUS(status)) + " " + message;
  return message;
}

}  // namespace kelmet::testing
