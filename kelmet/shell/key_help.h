// The key help: one table that says, for every key the editor knows, its name as
// the README and the manual page write it and what it does, in Russian for the
// help screen. The README, the manual page and the key map are checked against
// it, so none of them can drift from the program.
#pragma once

#include <array>
#include <span>

#include "kelmet/io/key_code.h"

namespace kelmet {

// The groups of the help screen, in the order the README groups the keys.
enum class KeyGroup { motion, modes, editing, selection, marking, search, undo, files };

struct KeyHelp {
  KeyGroup group;
  // The keys' names, ", " between two (as the README's key table and the manual
  // page's KEYS section spell them).
  const char* names;
  // The KeyCodes the row describes (keys::kNone ends the list); none for a key
  // that reaches no key map entry (Ctrl+C breaks off in the console).
  std::array<KeyCode, 8> keys;
  // What the keys do, in Russian (UTF-8 here; shown in code page 866).
  const char* help;
  // The names as the help screen shows them, where shorter than names.
  const char* shown = nullptr;
};

// Every row, group by group.
std::span<const KeyHelp> keyHelp();

// The Russian heading of a group (UTF-8).
const char* keyGroupTitle(KeyGroup group);

}  // namespace kelmet
