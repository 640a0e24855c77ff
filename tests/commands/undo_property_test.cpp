// Undo and redo over long seeded random key runs: random forms (both modes,
// bounded fields, long lines, empty lines), every editing key, the search prompt
// with replace, motions and selections, and undo and redo in between. Then every
// step is undone: the form must be the one loaded, unmodified; then every step is
// redone: the form must be the one before the undoing. The store's invariants are
// checked after every key, every undo and every redo.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "kelmet/document/editor_state.h"
#include "kelmet/document/history.h"
#include "kelmet/io/key_code.h"
#include "tests/support/editor_harness.h"
#include "tests/support/invariants.h"

namespace kelmet::testing {
namespace {

#ifdef KELMET_SANITIZED
constexpr int kKeysPerRun = 300;
#else
constexpr int kKeysPerRun = 700;
#endif

// A normalised random line: alternating runs of header and column cells, every
// run but the last bounded; sometimes empty, sometimes long. The characters come
// from a small alphabet so that searches find something.
FormLine randomLine(std::mt19937& random) {
  FormLine line;
  const int kind = static_cast<int>(random() % 10);
  if (kind < 2) {
    line.endOfLine = random() % 2 ? kHeaderBit : 0;
    return line;
  }
  const int length = kind == 2 ? 100 + static_cast<int>(random() % 200) : 1 + static_cast<int>(random() % 40);
  std::uint8_t runKind = random() % 2 ? kHeaderBit : 0;
  std::vector<std::pair<int, std::uint8_t>> runs;
  for (int left = length; left > 0;) {
    const int run = std::min(left, 1 + static_cast<int>(random() % 15));
    runs.push_back({run, runKind});
    runKind ^= kHeaderBit;
    left -= run;
  }
  // The end-of-line attribute continues the last run, or starts a run of its own.
  line.endOfLine = random() % 3 == 0 ? runKind : runs.back().second;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const bool last = r + 1 == runs.size() && line.endOfLine == runs[r].second;
    const char attribute = static_cast<char>('0' + (runs[r].second | (last ? 0 : kBoundedBit)));
    for (int i = 0; i < runs[r].first; ++i) {
      line.text.push_back("ab c_:xy"[random() % 8]);
      line.attrs.push_back(attribute);
    }
  }
  return line;
}

std::vector<FormLine> randomForm(std::mt19937& random) {
  std::vector<FormLine> lines;
  const int count = 1 + static_cast<int>(random() % 30);
  for (int i = 0; i < count; ++i) lines.push_back(randomLine(random));
  return lines;
}

const KeyCode kMotionKeys[] = {
    keys::kLeft, keys::kRight, keys::kHome, keys::kEnd, keys::kUp, keys::kDown, keys::kPgUp,
    keys::kPgDn, keys::kCtrlHome, keys::kCtrlEnd, keys::kCtrlPgUp, keys::kCtrlPgDn, keys::kTab,
    keys::kShiftTab, keys::kShiftEnd, keys::kShiftDown, keys::kShiftPgDn, keys::kShiftLeft,
    keys::kShiftRight, keys::kShiftHome, keys::kShiftUp, keys::kShiftPgUp};
const KeyCode kEditingKeys[] = {keys::kBackspace, keys::kDel, keys::kEnter, keys::kCtrlY, keys::kShiftDel,
                                keys::kShiftIns, keys::kCtrlIns, keys::kCtrlDel, keys::kF7, keys::kF8,
                                keys::kF5, keys::kDel, keys::kBackspace, keys::kEnter};

KeyCode typedKey(std::mt19937& random) {
  if (random() % 8 == 0) return static_cast<KeyCode>(0x80 + random() % 0x80);
  return static_cast<KeyCode>("ab c_xyAB"[random() % 9]);
}

// F3 with a few edits of the prompt's fields, closed by a search, a replace-all
// (F4 or Enter in the replace field) or Esc.
void queueSearch(ScriptedConsole& console, std::mt19937& random) {
  console.press(keys::kF3);
  const int edits = static_cast<int>(random() % 6);
  for (int i = 0; i < edits; ++i) {
    static const KeyCode kPromptKeys[] = {keys::kUp, keys::kDown, keys::kDel, keys::kBackspace, keys::kHome,
                                          keys::kEnd};
    if (random() % 2)
      console.press(typedKey(random));
    else
      console.press(kPromptKeys[random() % std::size(kPromptKeys)]);
  }
  static const KeyCode kClosers[] = {keys::kF4, keys::kF4, keys::kEnter, keys::kF3, keys::kEsc};
  console.press(kClosers[random() % std::size(kClosers)]);
}

void queueRandomKey(EditorHarness& h, std::mt19937& random) {
  const int kind = static_cast<int>(random() % 100);
  if (kind < 33) {
    h.console.press(kMotionKeys[random() % std::size(kMotionKeys)]);
  } else if (kind < 63) {
    h.console.press(typedKey(random));
  } else if (kind < 84) {
    h.console.press(kEditingKeys[random() % std::size(kEditingKeys)]);
  } else if (kind < 88) {
    queueSearch(h.console, random);
  } else if (kind < 91) {
    h.console.press(random() % 2 ? keys::kF6 : keys::kIns);
  } else if (kind < 96) {
    h.console.press(keys::kAltBackspace);
  } else if (kind < 98) {
    h.console.press(keys::kF4);
  } else if (h.state.document.modified) {
    h.console.press({keys::kEsc, keys::kEsc});  // the exit prompt, and back
  }
}

struct PropertyCase {
  const char* name;
  unsigned seed;
  bool layout;
};

void PrintTo(const PropertyCase& c, std::ostream* out) { *out << c.name; }

const PropertyCase kCases[] = {
    {"FillA", 101, false},   {"FillB", 102, false},   {"FillC", 103, false},
    {"LayoutA", 201, true}, {"LayoutB", 202, true}, {"LayoutC", 203, true},
};

class UndoProperty : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(UndoProperty, UndoAllGivesTheLoadedFormAndRedoAllTheEditedOne) {
  const PropertyCase& c = GetParam();
  // KELMET_RANDOM_SEED shifts every seed, to explore beyond the fixed runs.
  const char* shift = std::getenv("KELMET_RANDOM_SEED");
  std::mt19937 random(c.seed + (shift != nullptr ? static_cast<unsigned>(std::atoi(shift)) * 1000 : 0));
  const std::vector<FormLine> start = randomForm(random);
  EditorHarness h;
  h.writeForm(start);
  if (c.layout) h.console.press(keys::kF6);
  ASSERT_FALSE(h.start().has_value());
  InvariantOptions options;
  options.window = true;
  for (int step = 0; step < kKeysPerRun; ++step) {
    queueRandomKey(h, random);
    ASSERT_FALSE(h.resume().has_value()) << "step " << step;
    ASSERT_TRUE(checkStore(h.state, options)) << "step " << step << "\n" << describe(readForm(h.state));
  }

  const std::vector<FormLine> edited = readForm(h.state);
  const bool editedModified = h.state.document.modified;
  const bool editedCanRedo = canRedo(h.state);  // the run may end with an undo
  const int tones = h.console.tones;
  int undone = 0;
  while (canUndo(h.state)) {
    h.console.press(keys::kAltBackspace);
    ASSERT_FALSE(h.resume().has_value());
    ASSERT_TRUE(checkStore(h.state, options)) << "undo " << undone << "\n" << describe(readForm(h.state));
    ++undone;
  }
  EXPECT_EQ(readForm(h.state), start) << describe(readForm(h.state)) << "expected:\n" << describe(start);
  EXPECT_FALSE(h.state.document.modified);
  EXPECT_EQ(h.console.tones, tones) << "undo beeped while there was something to undo";

  for (int i = 0; i < undone; ++i) {
    h.console.press(keys::kF4);
    ASSERT_FALSE(h.resume().has_value());
    ASSERT_TRUE(checkStore(h.state, options)) << "redo " << i << "\n" << describe(readForm(h.state));
  }
  EXPECT_EQ(canRedo(h.state), editedCanRedo);
  EXPECT_EQ(readForm(h.state), edited) << describe(readForm(h.state)) << "expected:\n" << describe(edited);
  EXPECT_EQ(h.state.document.modified, editedModified);
  EXPECT_EQ(h.console.tones, tones);
}

INSTANTIATE_TEST_SUITE_P(RandomForms, UndoProperty, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PropertyCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kelmet::testing
