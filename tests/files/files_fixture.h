// Shared by the form-file tests: a fresh temporary folder per test, loading a form
// from its two files into a fresh state, a folder listing, and running a piece of
// a test in a forked child (for resource limits, another user, another mount).
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kelmet/document/editor_state.h"
#include "tests/support/editor_harness.h"
#include "tests/support/form_builder.h"

namespace kelmet::testing {

// The names in a folder, sorted.
std::vector<std::string> listFolder(const std::string& dir);
// A folder's listing with the bytes of every regular file and the target of every link.
std::string snapshotFolder(const std::string& dir);

// Points XDG_STATE_HOME (where a rewrite in place keeps its copy and journal) at
// a fresh scratch folder while it lives, so that no test touches the user's own.
class ScratchStateHome {
 public:
  ScratchStateHome();
  ~ScratchStateHome();
  ScratchStateHome(const ScratchStateHome&) = delete;
  ScratchStateHome& operator=(const ScratchStateHome&) = delete;

  std::string home;                          // $XDG_STATE_HOME
  std::string folder() const { return home + "/kelmet"; }  // the editor's state folder

 private:
  std::optional<std::string> previous_;
};

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string path(const std::string& name) const { return dir + "/" + name; }
  std::vector<std::string> listing() const { return listFolder(dir); }
  std::string snapshot() const { return snapshotFolder(dir); }

  std::string dir;
  std::optional<ScratchStateHome> stateHome;
};

// Loads the text file (attribute file: its derived name unless given) into a
// fresh state as start-up does. False when openFormText refuses the file.
bool loadFiles(EditorState& state, const std::string& textPath,
               const std::optional<std::string>& attributePath = std::nullopt);

// The start time of a process (field 22 of /proc/PID/stat), as the editor reads
// it to tell a save's owner apart.
std::uint64_t processStartTime(pid_t pid);

// Runs body in a forked child and returns what it returned: empty for success,
// else a description of the failure (or of the child's abnormal end).
std::string inChild(const std::function<std::string()>& body);

}  // namespace kelmet::testing
