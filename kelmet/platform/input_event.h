// What a terminal sends besides key presses, in the form the key decoder hands
// it to the console: the end of a pasted text, a character that code page 866
// lacks, and mouse reports.
#pragma once

#include <cstdint>

namespace kelmet {

enum class InputKind : std::uint8_t {
  key,               // a key (or one character of a paste)
  pasteEnd,          // a pasted text is over
  missingCharacter,  // a typed character that code page 866 lacks
  mouse,             // a mouse report
};

enum class MouseAction : std::uint8_t { press, release, drag, wheelUp, wheelDown };

// One mouse report: the button (0 left, 1 middle, 2 right; none for the wheel),
// the modifier bits held (as the key decoder counts them) and the terminal cell,
// 1-based, which may lie beyond the editor's 80x25.
struct MouseReport {
  MouseAction action = MouseAction::press;
  std::uint8_t button = 0;
  std::uint8_t modifiers = 0;
  std::int32_t column = 0;
  std::int32_t row = 0;
  friend bool operator==(const MouseReport&, const MouseReport&) = default;
};

}  // namespace kelmet
