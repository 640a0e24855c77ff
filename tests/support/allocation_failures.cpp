// The checks of a run that runs out of memory, and the sweep over its allocations.
#include "tests/support/allocation_failures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "kelmet/files/emergency.h"
#include "kelmet/files/form_files.h"
#include "kelmet/files/open_form.h"
#include "kelmet/io/texts.h"
#include "tests/support/form_builder.h"
#include "tests/support/invariants.h"

namespace kelmet::testing {

namespace {

// Runs editor code with a chosen allocation made to fail, then checks how the run ended and what
// it left behind. One round lists the folder, arms the failure counter in the state, runs the
// callbacks and compares the screen, error stream, folder and store with what an out-of-memory end
// must leave. The sweep repeats such rounds with the counter one higher each time, on a fresh
// state and console, until a round gets through. The dump files must not exist in the current
// folder beforehand, because the expected listing is the earlier one plus both dump names.
std::vector<std::string> currentFolder() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::current_path()))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no defined order; sorting lets two listings be compared with ==.
  std::sort(names.begin(), names.end());
  return names;
}

void removeDump() {
  std::error_code ignored;
  std::filesystem::remove(kDumpTextName, ignored);
  std::filesystem::remove(kDumpAttributeName, ignored);
}

// The dump, loaded as the editor would load KMT1.ABR with KMT2.ABR, is the store.
void expectDumpHolds(const EditorState& state) {
  EditorState loaded;
  loaded.session.textFileName = kDumpTextName;
  loaded.session.attributeFileName = kDumpAttributeName;
  FormOpening dump = openForm(kDumpTextName, kDumpAttributeName);
  ASSERT_TRUE(dump && !dump.isNew) << "no emergency dump";
  createStore(loaded);
  ASSERT_TRUE(loadForm(loaded, dump));
  EXPECT_EQ(readForm(loaded), readForm(state));
  EXPECT_EQ(loaded.document.lineCount, state.document.lineCount);
  EXPECT_EQ(loaded.document.charCount, state.document.charCount);
  EXPECT_TRUE(checkInvariants(loaded));
}

}  // namespace

// substr counts from 0, so offset 30 is column 31 and 12 characters reach column 42.
std::string outOfMemoryBox(const ScriptedConsole& console) { return console.rowText(14).substr(30, 12); }
std::string expectedOutOfMemoryBox() { return std::string(1, '\0') + texts::kOutOfMemory; }

std::string dumpMessage(const std::string& folder) {
  return "kelmet: the unsaved form was written to " + folder + "/KMT1.ABR and " + folder +
         "/KMT2.ABR; to reopen it: kelmet " + folder + "/KMT1.ABR\n";
}

bool runsOutOfMemory(EditorState& state, ScriptedConsole& console, std::int64_t allowed,
                     const std::function<void()>& edit, const std::function<void()>& load) {
  const std::vector<std::string> before = currentFolder();
  state.session.console = &console;
  installEmergencyExits(state);
  if (!state.session.memoryReserve) state.session.memoryReserve.reset(new char[kMemoryReserveBytes]);
  console.press('x');  // the key that dismisses the box
  state.session.testHooks.allocationsBeforeFailure = allowed;
  int status = -1;
  bool editing = false;
  try {
    if (load) load();
    noteEdit(state);
    editing = true;
    edit();
  } catch (const ProgramEnded& ended) {
    status = ended.status;
  }
  state.session.testHooks.allocationsBeforeFailure = -1;
  if (status == -1) {
    console.input.clear();
    return false;
  }

  EXPECT_EQ(status, 3);
  EXPECT_EQ(outOfMemoryBox(console), expectedOutOfMemoryBox());
  EXPECT_EQ(console.tones, 1);
  EXPECT_TRUE(console.input.empty()) << "the key wait did not take the key";
  EXPECT_EQ(state.session.memoryReserve, nullptr);
  // A form that failed while loading was never modified: nothing is written,
  // and the half-built store is dropped.
  const std::string folder = std::filesystem::current_path().string();
  EXPECT_EQ(console.errors, (editing ? dumpMessage(folder) : "") + texts::kAbnormalEnd);
  std::vector<std::string> written = before;
  if (editing) {
    written.insert(written.end(), {kDumpTextName, kDumpAttributeName});
    std::sort(written.begin(), written.end());
  }
  EXPECT_EQ(currentFolder(), written);
  if (editing) {
    // The store the dump was written from is whole but for the spare, whose
    // replacement may be the allocation that failed.
    InvariantOptions options;
    options.spare = false;
    EXPECT_TRUE(checkStore(state, options));
    expectDumpHolds(state);
  }
  removeDump();
  return true;
}

int failEveryAllocation(const std::function<void(EditorState&)>& load, const std::function<void(EditorState&)>& edit) {
  const auto round = [&](EditorState& state, ScriptedConsole& console, std::int64_t allowed) {
    return runsOutOfMemory(state, console, allowed, [&] { edit(state); }, [&] { load(state); });
  };
  std::vector<FormLine> completed;
  {
    EditorState state;
    ScriptedConsole console;
    EXPECT_FALSE(round(state, console, -1)) << "ran out with nothing failing";
    completed = readForm(state);
    EXPECT_TRUE(checkInvariants(state));
  }
  int failures = 0;
  // With three allocations in a run, the rounds with allowed 0, 1 and 2 fail, the round with 3
  // gets through, and the result is 3.
  for (std::int64_t allowed = 0;; ++allowed) {
    SCOPED_TRACE(::testing::Message() << "allocation " << allowed + 1 << " fails");
    EditorState state;
    ScriptedConsole console;
    if (!round(state, console, allowed)) {
      EXPECT_TRUE(checkInvariants(state));
      EXPECT_EQ(readForm(state), completed);
      return failures;
    }
    ++failures;
    // A fatal failure, such as a missing dump, ends the sweep; EXPECT failures let it go on to the
    // next allocation.
    if (::testing::Test::HasFatalFailure()) return failures;
  }
}

}  // namespace kelmet::testing
