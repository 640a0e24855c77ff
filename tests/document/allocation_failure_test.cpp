// When the replacement spare (or a cut buffer block) cannot be allocated in the
// middle of an edit, outOfMemory ends the program; the store it dumps must be
// whole: linked, counted, every line with a valid end and no undefined cell, and
// hold what the edit had done when it ran out. (Every allocation of a run of
// loading and edits failing in turn is in the files suite.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <string>

#include "kelmet/document/cut_buffer.h"
#include "kelmet/document/deletion.h"
#include "kelmet/document/emergency_exits.h"
#include "kelmet/document/line_break.h"
#include "kelmet/document/insertion.h"
#include "tests/document/document_fixture.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/scripted_console.h"

namespace kelmet::testing {
namespace {

// Runs in a directory of its own: the emergency dump writes its files into the
// current directory.
class AllocationFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kelmet-oom-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(directory_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(directory_);
  }

 private:
  std::filesystem::path directory_;
  std::filesystem::path previous_;
};

// A state no editor was started on has no emergency handlers: memory running
// out and a hang-up end the program plainly, with their statuses and no dump.
TEST_F(AllocationFailure, WithoutHandlersTheEmergencyEndsArePlain) {
  for (const bool memory : {true, false}) {
    EditorState state;
    ScriptedConsole console;
    state.session.console = &console;
    buildForm(state, {{"abc", "000", 0}});
    state.document.modified = true;
    int status = -1;
    try {
      if (memory)
        outOfMemory(state);
      else
        hangUp(state, SIGTERM);
    } catch (const ProgramEnded& end) {
      status = end.status;
    }
    EXPECT_EQ(status, memory ? 3 : 128 + SIGTERM);
    EXPECT_EQ(console.errors, memory ? texts::kAbnormalEnd : "");
    EXPECT_EQ(console.tones, 0);
    EXPECT_FALSE(std::filesystem::exists("KMT1.ABR"));
  }
}

const FormLine kNext{"next", "0000", 0};

FormLine padded(FormLine line, int spaces) {
  line.text.append(spaces, ' ');
  line.attrs.append(spaces, static_cast<char>('0' + line.endOfLine));
  return line;
}

FormLine inserted(FormLine line, int column, char c) {
  line.text.insert(line.text.begin() + column, c);
  line.attrs.insert(line.attrs.begin() + column, line.attrs[std::min<std::size_t>(static_cast<std::size_t>(column), line.attrs.size() - 1)]);
  return line;
}

struct FailureCase {
  const char* name;
  FormLine line;
  std::int32_t column;
  enum { type, split, join, cut } edit;
  std::vector<FormLine> expected;  // the store when the program ends
  friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }
};

class AllocationFailureInEdit : public AllocationFailure, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AllocationFailureInEdit, LeavesAWholeStore) {
  const FailureCase& c = GetParam();
  EditorState state;
  buildForm(state, {c.line, kNext});
  state.document.layoutMode = true;
  if (c.edit == FailureCase::cut) {
    for (int i = 0; i < 20; ++i) pushCutPair(state, 'z', CellAttribute{0});  // the next pair needs a new block
  }
  placeCursorAt(state, 1, c.column);
  ScriptedConsole console;
  EXPECT_TRUE(runsOutOfMemory(state, console, 0, [&] {
    switch (c.edit) {
      case FailureCase::type: insertCell(state, Insertion::typed, 'x'); break;
      case FailureCase::split: splitLine(state); break;
      case FailureCase::join:
      case FailureCase::cut: deleteOrJoin(state, true); break;
    }
  })) << "the edit did not run out of memory";
  EXPECT_EQ(readForm(state), c.expected);
}

const FormLine k35 = digits(35, '2', 2);
const FormLine k34 = digits(34, '2', 2);

INSTANTIATE_TEST_SUITE_P(
    Table, AllocationFailureInEdit,
    ::testing::Values(
        // The insertion is complete before the replacement spare is sought.
        FailureCase{"InsertionIntoAFullLastChunk", k35, 10, FailureCase::type, {inserted(k35, 10, 'x'), kNext}},
        FailureCase{"InsertionBetweenTwoFullChunks", digits(70), 10, FailureCase::type,
                    {inserted(digits(70), 10, 'x'), kNext}},
        FailureCase{"AppendToAFullLine", k35, 35, FailureCase::type, {inserted(k35, 35, 'x'), kNext}},
        // Padding stops at the failing chunk, with its space and end slot in place.
        FailureCase{"PaddingPastTheEnd", k34, 40, FailureCase::type, {padded(k34, 2), kNext}},
        FailureCase{"SplitOnACharacter", digits(10), 4, FailureCase::split,
                    {withAttrs("0123", "0000", 0), withAttrs("456789", "000000", 0), kNext}},
        FailureCase{"SplitAtTheEndOfAFullLine", k35, 35, FailureCase::split, {k35, withAttrs("", "", 2), kNext}},
        FailureCase{"SplitPaddingPastTheEnd", k34, 38, FailureCase::split, {padded(k34, 2), kNext}},
        FailureCase{"JoinPaddingPastTheEnd", k34, 37, FailureCase::join, {padded(k34, 2), kNext}},
        FailureCase{"CutBufferBlock", digits(10), 4, FailureCase::cut, {digits(10), kNext}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelmet::testing
