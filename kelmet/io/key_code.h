// KeyCode values: a character code (plus 0x100 with Shift down) or an extended
// key's scan code times 0x100. The scan codes come from the terminal backend's
// tables (kelmet/platform/key_sequences.cpp); tests/platform/key_codes_test.cpp
// ties every code here to the bytes terminals send for it.
#pragma once

#include <cstdint>

namespace kelmet {

using KeyCode = std::uint16_t;

namespace keys {
// What readKey returns for input that is no key (the end of a paste): an
// extended key that nothing is bound to, so it is ignored.
inline constexpr KeyCode kNone = 0x0000;
inline constexpr KeyCode kBackspace = 0x0008;
inline constexpr KeyCode kTab = 0x0009;
inline constexpr KeyCode kEnter = 0x000D;
inline constexpr KeyCode kCtrlY = 0x0019;
inline constexpr KeyCode kEsc = 0x001B;
inline constexpr KeyCode kShiftDel = 0x012E;   // Shift + keypad point
inline constexpr KeyCode kShiftIns = 0x0130;   // Shift + keypad 0
inline constexpr KeyCode kShiftEnd = 0x0131;   // Shift + keypad 1
inline constexpr KeyCode kShiftDown = 0x0132;  // Shift + keypad 2
inline constexpr KeyCode kShiftPgDn = 0x0133;  // Shift + keypad 3
inline constexpr KeyCode kShiftLeft = 0x0134;  // Shift + keypad 4
inline constexpr KeyCode kShiftRight = 0x0136; // Shift + keypad 6
inline constexpr KeyCode kShiftHome = 0x0137;  // Shift + keypad 7
inline constexpr KeyCode kShiftUp = 0x0138;    // Shift + keypad 8
inline constexpr KeyCode kShiftPgUp = 0x0139;  // Shift + keypad 9
inline constexpr KeyCode kAltBackspace = 0x0E00;  // undo
inline constexpr KeyCode kShiftTab = 0x0F00;
inline constexpr KeyCode kF1 = 0x3B00;
inline constexpr KeyCode kF2 = 0x3C00;
inline constexpr KeyCode kF3 = 0x3D00;
inline constexpr KeyCode kF4 = 0x3E00;  // redo in the editor
inline constexpr KeyCode kF5 = 0x3F00;
inline constexpr KeyCode kF6 = 0x4000;
inline constexpr KeyCode kF7 = 0x4100;
inline constexpr KeyCode kF8 = 0x4200;
inline constexpr KeyCode kF9 = 0x4300;
inline constexpr KeyCode kF10 = 0x4400;
// What readKey returns for a mouse report where the mouse is read (the report
// itself is in state.session.mouse): an extended key no keyboard sends.
inline constexpr KeyCode kMouse = 0xFF00;
// What readKey returns where the mouse is read when the screen changed its
// height: an extended key no keyboard sends, bound to nothing; the main loop
// draws the next frame at the new height.
inline constexpr KeyCode kResize = 0xFE00;
inline constexpr KeyCode kHome = 0x4700;
inline constexpr KeyCode kUp = 0x4800;
inline constexpr KeyCode kPgUp = 0x4900;
inline constexpr KeyCode kLeft = 0x4B00;
inline constexpr KeyCode kRight = 0x4D00;
inline constexpr KeyCode kEnd = 0x4F00;
inline constexpr KeyCode kDown = 0x5000;
inline constexpr KeyCode kPgDn = 0x5100;
inline constexpr KeyCode kIns = 0x5200;
inline constexpr KeyCode kDel = 0x5300;
inline constexpr KeyCode kCtrlEnd = 0x7500;
inline constexpr KeyCode kCtrlPgDn = 0x7600;
inline constexpr KeyCode kCtrlHome = 0x7700;
inline constexpr KeyCode kCtrlPgUp = 0x8400;
inline constexpr KeyCode kCtrlIns = 0x9200;
inline constexpr KeyCode kCtrlDel = 0x9300;
}  // namespace keys

}  // namespace kelmet
