// One kind of case for the tables of the command tests: the form, the mode and
// the cursor before; the keys; the form, the cursor and the beeps after (and the
// selection, where a case names it). runKeyCase builds a case on an Editor, runs
// its commands through the key driver and checks what every case states;
// runKeyCaseInEditor runs a case of key codes through the whole editor (start-up,
// the key map, the screen). A table then checks what is its own on the same
// editor.
//
//   const KeyCase kCases[] = {
//       {"RightSkipsHeaders", {{"abcde", "11330", 0}}, false, {1, 1}, {rightCommand}, {}, {1, 4}, 0},
//   };
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "kelmet/io/key_code.h"
#include "tests/support/editor_harness.h"
#include "tests/support/form_builder.h"
#include "tests/support/key_driver.h"

namespace kelmet::testing {

// One key: a command, and whether it is run as a Shift motion (selecting); or,
// for runs through the whole editor, a key code as the keyboard gives it.
struct Key {
  Key(Command command, bool selecting = false) : command(command), selecting(selecting) {}
  Key(KeyCode code) : code(code) {}
  Command command = nullptr;
  bool selecting = false;
  KeyCode code = 0;
};
inline Key shifted(Command command) { return {command, true}; }

// A selection: its start and end mark.
using Marks = std::pair<Editor::Pos, Editor::Pos>;

struct KeyCase {
  std::string name;
  std::vector<FormLine> form;
  bool layout;
  Editor::Pos cursor;
  std::vector<Key> keys;
  std::vector<FormLine> after;  // empty: the form stays as it was and unmodified
  Editor::Pos cursorAfter;
  int beeps;
  std::int32_t topLine = 1;             // the window's first line before the keys
  int chunkCells = 35;                  // cells per chunk the form is stored in
  std::optional<Marks> selection = {};  // the selection before the keys
  std::optional<Marks> marks = {};      // the selection as the next key finds it
};

void PrintTo(const KeyCase& c, std::ostream* out);

// The case's name as a test name: every character but letters and digits an underscore.
std::string keyCaseName(const ::testing::TestParamInfo<KeyCase>& info);

// The form the case ends with (every attribute written out, as readForm gives it).
std::vector<FormLine> formAfter(const KeyCase& c);

// Bytes of the form's text: its cells, and two for every line break.
std::int32_t formSize(const std::vector<FormLine>& lines);

// Builds the case in e, runs its keys as the main loop does (the frame before the
// first key leaves only the info line to redraw), begins the next key, and checks
// the form with its counters, the cursor, the beeps, the window holding the
// cursor line, and the selection when the case names one.
void runKeyCase(Editor& e, const KeyCase& c);

// Writes the case's form to h's files and starts the editor on it (F6 first for
// layout mode); the cursor must be where start-up put it, the case's cursor.
// Then presses the keys and checks as runKeyCase does.
void runKeyCaseInEditor(EditorHarness& h, const KeyCase& c);

}  // namespace kelmet::testing
