// Long seeded random key sequences through the whole editor, in both modes and on
// a few forms, drawn from every key of the key map, the search prompt's keys, the
// exit prompt's way back, typed characters and ignored keys. After every key the
// store must hold its invariants; at the end the form, saved and loaded again,
// must equal the one in memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "kelmet/document/cut_buffer.h"
#include "kelmet/document/editor_state.h"
#include "kelmet/files/form_files.h"
#include "kelmet/io/key_code.h"
#include "kelmet/files/open_form.h"
#include "tests/support/editor_harness.h"
#include "tests/support/invariants.h"

namespace kelmet::testing {
namespace {

#ifdef KELMET_SANITIZED
constexpr int kKeysPerRun = 500;
#else
constexpr int kKeysPerRun = 2500;
#endif

// Keys of the key map, other than Esc and F3 (which open prompts and are scripted
// separately) and Ins (kept rarer: it flips insert and overwrite mode).
const KeyCode kMotionKeys[] = {
    keys::kLeft, keys::kRight, keys::kHome, keys::kEnd, keys::kUp, keys::kDown, keys::kPgUp,
    keys::kPgDn, keys::kCtrlHome, keys::kCtrlEnd, keys::kCtrlPgUp, keys::kCtrlPgDn, keys::kTab,
    keys::kShiftTab, keys::kShiftEnd, keys::kShiftDown, keys::kShiftPgDn, keys::kShiftLeft,
    keys::kShiftRight, keys::kShiftHome, keys::kShiftUp, keys::kShiftPgUp};
const KeyCode kEditingKeys[] = {keys::kBackspace, keys::kDel, keys::kEnter, keys::kCtrlY,
                                keys::kShiftDel, keys::kShiftIns, keys::kCtrlIns, keys::kCtrlDel,
                                keys::kF7, keys::kF8, keys::kF5};
const KeyCode kRareKeys[] = {keys::kF6, keys::kF2, keys::kIns, keys::kF1, keys::kF4,
                             keys::kF9, keys::kF10, 0x3000 /* Alt-B */};

// A typed character: mostly letters and digits, sometimes code page 866 letters,
// unbound control characters or Shift combinations. Never LF (0x0A): a typed CR
// followed by a typed LF would be stored as the file's own line separator.
KeyCode typedKey(std::mt19937& random) {
  const int kind = static_cast<int>(random() % 20);
  if (kind < 12) return static_cast<KeyCode>("abcxyzABC019 _:"[random() % 15]);
  if (kind < 15) return static_cast<KeyCode>(0x80 + random() % 0x80);
  if (kind < 17) {
    static const KeyCode kControls[] = {0x01, 0x02, 0x07, 0x0B, 0x0C, 0x1A, 0x1F, 0x7F};
    return kControls[random() % 8];
  }
  static const KeyCode kShifted[] = {0x141, 0x10D, 0x108, 0x11B, 0x135, 0x109, 0x119};
  return kShifted[random() % 7];
}

// F3 with a short editing script for the prompt, ended by a key that closes it.
void queueSearch(ScriptedConsole& console, std::mt19937& random) {
  console.press(keys::kF3);
  const int edits = static_cast<int>(random() % 5);
  for (int i = 0; i < edits; ++i) {
    static const KeyCode kPromptKeys[] = {keys::kLeft, keys::kRight, keys::kHome, keys::kEnd, keys::kUp,
                                          keys::kDown, keys::kDel, keys::kBackspace, keys::kIns, keys::kF1};
    if (random() % 2)
      console.press(typedKey(random));
    else
      console.press(kPromptKeys[random() % 10]);
  }
  static const KeyCode kClosers[] = {keys::kEnter, keys::kF3, keys::kF4, keys::kEsc};
  console.press(kClosers[random() % 4]);
}

// Queues one key (with what its prompt reads); a description for failure messages.
std::string queueRandomKey(EditorHarness& h, std::mt19937& random) {
  char text[32];
  const int kind = static_cast<int>(random() % 100);
  KeyCode key;
  if (kind < 40) {
    key = kMotionKeys[random() % std::size(kMotionKeys)];
  } else if (kind < 72) {
    key = typedKey(random);
  } else if (kind < 92) {
    key = kEditingKeys[random() % std::size(kEditingKeys)];
  } else if (kind < 95) {
    queueSearch(h.console, random);
    return "F3 prompt";
  } else if (kind < 97 && h.state.document.modified) {
    // Esc opens the exit prompt; any key but F2 and F9 returns to the editor.
    h.console.press(keys::kEsc);
    h.console.press(random() % 2 ? keys::kEsc : typedKey(random));
    return "Esc, back";
  } else {
    key = kRareKeys[random() % std::size(kRareKeys)];
  }
  h.console.press(key);
  std::snprintf(text, sizeof text, "key 0x%04X", key);
  return text;
}

struct RandomCase {
  const char* name;
  std::vector<FormLine> form;
  bool layout;
  unsigned seed;
};

void PrintTo(const RandomCase& c, std::ostream* out) { *out << c.name; }

std::vector<FormLine> fieldsForm() {
  return {{"Name:____ Age:___|", "333331111333331112", 2},
          {"== header ==", "222222222222", 2},
          {"City:", "33333", 0},
          {"", "", 0},
          {"", "", 2},
          {"Tel:__________ Fax:", "33331111111111333333", 0},
          {"open field", "0000000000", 0}};
}

std::vector<FormLine> longForm() {
  std::vector<FormLine> lines;
  for (int i = 0; i < 40; ++i) {
    const int width = 10 + (i * 37) % 150;
    std::string text(width, static_cast<char>('a' + i % 26));
    std::string attrs;
    for (int c = 0; c < width; ++c) attrs.push_back((c / 12) % 2 ? '1' : '3');
    // The last run is unbounded; its kind decides the end-of-line attribute.
    const bool lastHeader = ((width - 1) / 12) % 2 == 0;
    for (int c = width - 1; c >= 0 && ((c / 12) % 2 == 0) == lastHeader; --c)
      attrs[c] = lastHeader ? '2' : '0';
    lines.push_back({text, attrs, static_cast<std::uint8_t>(lastHeader ? 2 : 0)});
  }
  return lines;
}

const RandomCase kCases[] = {
    {"FieldsFill", fieldsForm(), false, 11},   {"FieldsLayout", fieldsForm(), true, 12},
    {"LongFill", longForm(), false, 21},       {"LongLayout", longForm(), true, 22},
    {"EmptyFill", {{"", "", 0}}, false, 31},   {"EmptyLayout", {{"", "", 0}}, true, 32},
    {"HeadersOnlyFill", {{"AB", "22", 2}, {"CD", "22", 2}}, false, 41},
    {"HeadersOnlyLayout", {{"AB", "22", 2}, {"CD", "22", 2}}, true, 42},
};

class RandomKeys : public ::testing::TestWithParam<RandomCase> {};

TEST_P(RandomKeys, KeepInvariantsAndSaveWhatIsInMemory) {
  const RandomCase& c = GetParam();
  EditorHarness h;
  h.writeForm(c.form);
  if (c.layout) h.console.press(keys::kF6);
  ASSERT_FALSE(h.start().has_value());
  // KELMET_RANDOM_SEED shifts every seed, to explore beyond the fixed runs.
  const char* shift = std::getenv("KELMET_RANDOM_SEED");
  std::mt19937 random(c.seed + (shift != nullptr ? static_cast<unsigned>(std::atoi(shift)) * 1000 : 0));
  InvariantOptions options;
  options.window = true;
  for (int step = 0; step < kKeysPerRun; ++step) {
    const std::string before = describe(readForm(h.state));
    const std::string key = queueRandomKey(h, random);
    ASSERT_FALSE(h.resume().has_value()) << "the program ended at step " << step << ", " << key;
    ASSERT_TRUE(h.console.input.empty()) << "step " << step << ", " << key;
    ASSERT_TRUE(checkStore(h.state, options)) << "step " << step << ", " << key << "\n"
                                              << describe(readForm(h.state)) << "before:\n" << before;
  }
  // Save what is in memory (F2 writes only a modified form; the files hold the
  // form of the last save otherwise) and load it into a fresh state.
  h.console.press(keys::kF2);
  ASSERT_FALSE(h.resume().has_value());
  EXPECT_FALSE(h.state.document.modified);
  EditorState loaded;
  loaded.session.textFileName = h.textPath;
  loaded.session.attributeFileName = h.attributePath;
  createStore(loaded);
  FormOpening form = openForm(h.textPath, h.attributePath);
  ASSERT_TRUE(form && !form.isNew);
  ASSERT_TRUE(loadForm(loaded, form));
  EXPECT_EQ(readForm(loaded), readForm(h.state)) << describe(readForm(h.state));
  EXPECT_EQ(loaded.document.lineCount, h.state.document.lineCount);
  EXPECT_EQ(loaded.document.charCount, h.state.document.charCount);
}

INSTANTIATE_TEST_SUITE_P(Forms, RandomKeys, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RandomCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kelmet::testing

namespace kelmet::testing {
namespace {

// Found by the random runs: in fill mode a header character pasted into a bounded
// field used to take the header kind there and leave the field's runs broken; the
// field keeps its kind and the line stays normalised.
TEST(RandomKeysFound, PasteKindIntoBoundedField) {
  EditorHarness h;
  h.writeForm({{"Ab:xy!", "333112", 2}});
  ASSERT_FALSE(h.start().has_value());  // fill mode, on the field at column 3
  pushCutPair(h.state, 'H', CellAttribute{3});
  h.console.press({keys::kRight, keys::kShiftIns});
  ASSERT_FALSE(h.resume().has_value());
  EXPECT_EQ(readForm(h.state)[0].text, "Ab:xH!");
  EXPECT_TRUE(checkInvariants(h.state)) << describe(readForm(h.state));
}

}  // namespace
}  // namespace kelmet::testing
