// When the replacement spare (or a cut buffer block) cannot be allocated in the
// middle of an edit, outOfMemory ends the program; the store it dumps must be
// whole: linked, counted, every line with a valid end and no undefined cell.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "kelmet/document/cut_buffer.h"
#include "kelmet/document/deletion.h"
#include "kelmet/document/line_break.h"
#include "kelmet/document/insertion.h"
#include "kelmet/files/emergency.h"
#include "kelmet/files/form_files.h"
#include "kelmet/files/open_form.h"
#include "tests/document/document_fixture.h"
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

  // Lets the next allocation fail inside `edit` and expects the program's end.
  void failNextAllocation(EditorState& state, const std::function<void()>& edit, std::int64_t allowed = 0) {
    console_.press({' ', ' ', ' '});  // for the key wait of the message box
    state.console = &console_;
    state.modified = true;  // so that the dump is written
    state.allocationsBeforeFailure = allowed;
    try {
      edit();
      ADD_FAILURE() << "the edit did not run out of memory";
    } catch (const ProgramEnded& ended) {
      EXPECT_EQ(ended.status, 3);
    }
  }

  // The emergency dump reloads as the form that was in memory.
  static void expectDumpHoldsTheStore(const EditorState& state) {
    EditorState loaded;
    createStore(loaded);
    loaded.textFileName = kDumpTextName;
    loaded.attributeFileName = kDumpAttributeName;
    FormOpening dump = openForm(kDumpTextName, kDumpAttributeName);
    ASSERT_TRUE(dump && !dump.isNew) << "no emergency dump";
    ASSERT_TRUE(loadForm(loaded, dump));
    EXPECT_EQ(readForm(loaded), readForm(state));
    EXPECT_TRUE(checkInvariants(loaded));
    std::filesystem::remove(kDumpTextName);
    std::filesystem::remove(kDumpAttributeName);
  }

  ScriptedConsole console_;

 private:
  std::filesystem::path directory_;
  std::filesystem::path previous_;
};

const FormLine kNext{"next", "0000", 0};

FormLine padded(FormLine line, int spaces) {
  line.text.append(spaces, ' ');
  line.attrs.append(spaces, static_cast<char>('0' + line.endOfLine));
  return line;
}

FormLine inserted(FormLine line, int column, char c) {
  line.text.insert(line.text.begin() + column, c);
  line.attrs.insert(line.attrs.begin() + column, line.attrs[std::min<int>(column, line.attrs.size() - 1)]);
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
  state.layoutMode = true;
  if (c.edit == FailureCase::cut) {
    for (int i = 0; i < 20; ++i) pushCutPair(state, 'z', 0);  // the next pair needs a new block
  }
  placeCursorAt(state, 1, c.column);
  failNextAllocation(state, [&] {
    switch (c.edit) {
      case FailureCase::type: insertCell(state, Insertion::typed, 'x'); break;
      case FailureCase::split: splitLine(state); break;
      case FailureCase::join:
      case FailureCase::cut: deleteOrJoin(state, true); break;
    }
  });
  InvariantOptions options;
  options.spare = false;
  EXPECT_TRUE(checkStore(state, options));
  EXPECT_EQ(readForm(state), c.expected);
  expectDumpHoldsTheStore(state);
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

// The way SQLite tests its allocation failures: a run of edits, repeated with
// the Nth allocation failing for every N until the run gets through.
TEST_F(AllocationFailure, EveryFailingAllocationInARunOfEditsLeavesAWholeStore) {
  const std::vector<FormLine> form = {withAttrs("Name:____ Date:__", "33333111133333000", 0), digits(33, '2', 2),
                                      withAttrs("", "", 0), digits(36)};
  auto run = [](EditorState& state) {
    state.layoutMode = true;
    auto typeAt = [&](std::int32_t line, std::int32_t column, const std::string& text) {
      placeCursorAt(state, line, column);
      for (char c : text) {
        insertCell(state, Insertion::typed, static_cast<std::uint8_t>(c));
        ++state.cursorColumn;
        locateCursor(state);
      }
    };
    typeAt(2, 30, "abcdefghij");
    typeAt(3, 3, "xyz");
    typeAt(4, 0, "0123456789012345678901234567890123456789");
    placeCursorAt(state, 2, 20);
    splitLine(state);
    placeCursorAt(state, 4, 50);
    splitLine(state);
    placeCursorAt(state, 1, 40);
    deleteOrJoin(state, true);
    state.selStart = mark(1, 2);
    state.selEnd = mark(3, 5);
    placeCursorAt(state, 1, 2);
    while (!(state.selStart == state.selEnd)) deleteOrJoin(state, true);
  };

  std::vector<FormLine> completed;
  {
    EditorState state;
    buildForm(state, form, 4);
    run(state);
    completed = readForm(state);
    ASSERT_TRUE(checkInvariants(state));
  }
  for (std::int64_t allowed = 0;; ++allowed) {
    SCOPED_TRACE(::testing::Message() << "allocation " << allowed + 1 << " fails");
    EditorState state;
    buildForm(state, form, 4);
    bool failed = false;
    console_.press({' ', ' ', ' '});
    state.console = &console_;
    state.modified = true;
    state.allocationsBeforeFailure = allowed;
    try {
      run(state);
    } catch (const ProgramEnded& ended) {
      EXPECT_EQ(ended.status, 3);
      failed = true;
    }
    InvariantOptions options;
    options.spare = !failed;
    ASSERT_TRUE(checkStore(state, options));
    if (failed) expectDumpHoldsTheStore(state);
    if (!failed) {
      EXPECT_EQ(readForm(state), completed);
      EXPECT_GT(allowed, 5);  // the run did allocate on the way
      break;
    }
  }
}

}  // namespace
}  // namespace kelmet::testing
