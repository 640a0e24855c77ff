// The tables of terminal key sequences and PC scan codes.
#include "kelmet/platform/key_sequences.h"

#include <array>

#include "kelmet/platform/key_decoder.h"

namespace kelmet::key_sequences {

namespace {

// The rows stand in the order of the Key enumerators, because scanCodes() uses the enumerator's
// value as the index: Key::Left is 3 and finds the row with 0x4B. A key added to the enum needs
// its row at the same place; a row too few would compile and read as zeros.
constexpr std::array<KeyScanCodes, 24> kKeyScanCodes = {{
    {0x47, 0, 0x77, 0x97, '7'},     // Home
    {0x48, 0, 0x8D, 0x98, '8'},     // Up
    {0x49, 0, 0x84, 0x99, '9'},     // PgUp
    {0x4B, 0, 0x73, 0x9B, '4'},     // Left
    {0x4C, 0, 0x8F, 0x8F, '5'},     // keypad 5 (Begin)
    {0x4D, 0, 0x74, 0x9D, '6'},     // Right
    {0x4F, 0, 0x75, 0x9F, '1'},     // End
    {0x50, 0, 0x91, 0xA0, '2'},     // Down
    {0x51, 0, 0x76, 0xA1, '3'},     // PgDn
    {0x52, 0, 0x92, 0xA2, '0'},     // Ins
    {0x53, 0, 0x93, 0xA3, '.'},     // Del
    {0x3B, 0x54, 0x5E, 0x68, 0},    // F1
    {0x3C, 0x55, 0x5F, 0x69, 0},    // F2
    {0x3D, 0x56, 0x60, 0x6A, 0},    // F3
    {0x3E, 0x57, 0x61, 0x6B, 0},    // F4
    {0x3F, 0x58, 0x62, 0x6C, 0},    // F5
    {0x40, 0x59, 0x63, 0x6D, 0},    // F6
    {0x41, 0x5A, 0x64, 0x6E, 0},    // F7
    {0x42, 0x5B, 0x65, 0x6F, 0},    // F8
    {0x43, 0x5C, 0x66, 0x70, 0},    // F9
    {0x44, 0x5D, 0x67, 0x71, 0},    // F10
    {0x85, 0x87, 0x89, 0x8B, 0},    // F11
    {0x86, 0x88, 0x8A, 0x8C, 0},    // F12
    {0x0F, 0x0F, 0x94, 0xA5, 0},    // Shift-Tab
}};

// Works only while the function keys stay consecutive in Key: F1 plus 2 is F3.
Key offset(Key first, int by) { return static_cast<Key>(static_cast<int>(first) + by); }

// st's sequences without keypad transmit mode (see its config.h key table).
struct StSequence {
  // Compared as a whole, so an empty text matches only a sequence without parameters.
  std::string_view parameters;
  char final;
  Key key;
  int modifiers;
};
// The same final can stand for different keys: J without parameters is Ctrl+End, with 2 it is
// Shift+Home. No pair of parameters and final occurs twice, so the order of the rows does not
// matter.
constexpr StSequence kStSequences[] = {
    {"", 'P', Key::Del, 0},
    {"4", 'h', Key::Ins, 0},
    {"4", 'l', Key::Ins, modifier::kShift},  // Shift with the keypad's Ins
    {"2", 'J', Key::Home, modifier::kShift},
    {"", 'K', Key::End, modifier::kShift},
    {"", 'J', Key::End, modifier::kCtrl},
    {"2", 'K', Key::Del, modifier::kShift},
    {"", 'M', Key::Del, modifier::kCtrl},
    {"", 'L', Key::Ins, modifier::kCtrl},
};

}  // namespace

// The index is not checked, so key must be one of the enumerators. The reference points into the
// constant table and stays valid.
const KeyScanCodes& scanCodes(Key key) { return kKeyScanCodes[static_cast<std::size_t>(key)]; }

std::uint8_t altScanCode(std::uint8_t c) {
  // Indexed by the letter's place in the alphabet, while the codes follow the keyboard's rows: q,
  // w and e give 0x10, 0x11 and 0x12.
  static constexpr std::uint8_t kLetters[26] = {
      0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (c >= 'a' && c <= 'z') return kLetters[c - 'a'];
  if (c >= 'A' && c <= 'Z') return kLetters[c - 'A'];
  // Control bytes go back to their letters, so byte 1 gives the code of A, 0x1E. Bytes 8, 9, 10
  // and 13 are left to the switch, which takes them as Backspace, Tab and Enter instead of H, I, J
  // and M.
  if (c >= 1 && c <= 26 && c != 8 && c != 9 && c != 10 && c != 13) return kLetters[c - 1];
  // '1' gives 0x78 and '9' gives 0x80. '0' has its own case because its code follows that of '9',
  // though its character comes before '1'.
  if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(0x78 + (c - '1'));
  switch (c) {
    case '0': return 0x81;
    case '-': return 0x82;
    case '=': return 0x83;
    case '[': return 0x1A;
    case ']': return 0x1B;
    case ';': return 0x27;
    case '\'': return 0x28;
    case '`': return 0x29;
    case '\\': return 0x2B;
    case ',': return 0x33;
    case '.': return 0x34;
    case '/': return 0x35;
    case ' ': return 0x39;
    case 8: case 0x7F: return 0x0E;  // Alt+Backspace
    case 9: return 0xA5;             // Alt+Tab
    case 10: case 13: return 0x1C;   // Alt+Enter
    case 0x1B: return 0x01;          // Alt+Esc
    default: return 0;
  }
}

std::optional<Key> letterKey(char final) {
  switch (final) {
    case 'A': return Key::Up;
    case 'B': return Key::Down;
    case 'C': return Key::Right;
    case 'D': return Key::Left;
    case 'H': return Key::Home;
    case 'F': return Key::End;
    case 'E': case 'G': return Key::Begin;
    case 'P': return Key::F1;
    case 'Q': return Key::F2;
    case 'R': return Key::F3;
    case 'S': return Key::F4;
    case 'Z': return Key::BackTab;
    default: return std::nullopt;
  }
}

std::optional<TildeKey> tildeKey(int number) {
  switch (number) {
    case 1: case 7: return TildeKey{Key::Home, false};
    case 2: return TildeKey{Key::Ins, false};
    case 3: return TildeKey{Key::Del, false};
    case 4: case 8: return TildeKey{Key::End, false};
    case 5: return TildeKey{Key::PgUp, false};
    case 6: return TildeKey{Key::PgDn, false};
    // The numbers have gaps, for instance at 16 and 22, so each unbroken run has its own base: 13
    // is F1 plus 2, F3, and 19 is F6 plus 2, F8.
    case 11: case 12: case 13: case 14: case 15: return TildeKey{offset(Key::F1, number - 11), false};
    case 17: case 18: case 19: case 20: case 21: return TildeKey{offset(Key::F6, number - 17), false};
    case 23: return TildeKey{Key::F11, false};
    case 24: return TildeKey{Key::F12, false};
    case 25: case 26: return TildeKey{offset(Key::F3, number - 25), true};
    case 28: case 29: return TildeKey{offset(Key::F5, number - 28), true};
    case 31: case 32: case 33: case 34: return TildeKey{offset(Key::F7, number - 31), true};
    default: return std::nullopt;
  }
}

std::optional<KeyWithModifiers> stEditingKey(std::string_view parameters, char final) {
  for (const StSequence& s : kStSequences)
    if (s.final == final && s.parameters == parameters) return KeyWithModifiers{s.key, s.modifiers};
  return std::nullopt;
}

int keypadCharacter(char final) {
  // The finals p to y run in step with the digits, so 'u' gives '5'.
  if (final >= 'p' && final <= 'y') return '0' + (final - 'p');
  switch (final) {
    case 'M': return 13;
    case 'n': return '.';
    case 'j': return '*';
    case 'k': return '+';
    case 'l': return ',';
    case 'm': return '-';
    case 'o': return '/';
    case 'X': return '=';
    case 'I': return 9;
    case ' ': return ' ';
    default: return -1;
  }
}

std::optional<KittyKey> kittyKey(int number) {
  // KP_0 .. KP_9, then the point, /, *, -, +, Enter, =, the separator, then
  // Left, Right, Up, Down, PgUp, PgDn, Home, End, Ins, Del, Begin.
  constexpr int kKeypadZero = 57399;
  // The position in this text is the protocol's number less 57409, so the order must not change:
  // Enter, at position 5, is 57414.
  constexpr std::string_view kOperators = "./*-+\r=,";
  constexpr Key kMotion[] = {Key::Left, Key::Right, Key::Up,  Key::Down, Key::PgUp, Key::PgDn,
                             Key::Home, Key::End,   Key::Ins, Key::Del,  Key::Begin};
  const int at = number - kKeypadZero;
  // Smaller numbers are ordinary code points, which the caller goes on to convert as characters.
  if (at < 0) return std::nullopt;
  if (at < 10) return KittyKey{std::nullopt, static_cast<char>('0' + at)};
  if (at < 10 + static_cast<int>(kOperators.size())) return KittyKey{std::nullopt, kOperators[at - 10]};
  // Takes off the ten digits and the eight operators: 57419 is 20 past the keypad's zero, which
  // leaves 2, Key::Up.
  const int motion = at - 10 - static_cast<int>(kOperators.size());
  if (motion < static_cast<int>(std::size(kMotion))) return KittyKey{kMotion[motion], 0};
  return std::nullopt;
}

}  // namespace kelmet::key_sequences
