// The key decoder's tables: which key each terminal sequence stands for (the
// letter and number finals of CSI and SS3 sequences, st's editing sequences, the
// application keypad, the kitty keyboard protocol's key numbers) and the PC scan
// codes each key gives alone and with Shift, Ctrl and Alt (the editor's KeyCode
// values in kelmet/io/key_code.h are these; a test ties the two).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelmet::key_sequences {

// The keys that terminals send as sequences.
enum class Key { Home, Up, PgUp, Left, Begin, Right, End, Down, PgDn, Ins, Del,
                 F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, BackTab };

// Scan codes of a key alone and with Shift, Ctrl and Alt. For the cursor block,
// Shift gives instead the keypad character the PC keyboard delivers with Shift
// and NumLock off (shiftCharacter).
struct KeyScanCodes {
  std::uint8_t plain, shifted, ctrl, alt;
  char shiftCharacter;
};
const KeyScanCodes& scanCodes(Key key);

// The PC's Alt scan code for a character key, 0 when the PC has none we use.
std::uint8_t altScanCode(std::uint8_t c);

// The key of a letter final of CSI and SS3 sequences (arrows, Home, End, F1-F4,
// Shift+Tab), or nothing.
std::optional<Key> letterKey(char final);

// The key of a "CSI number ~" sequence: the VT220 editing keys (1-6), rxvt's
// Home and End (7, 8) and the function keys; rxvt and the Linux console send
// Shift+F3 to Shift+F10 as the numbers 25-34, for which shifted is set.
struct TildeKey {
  Key key;
  bool shifted;
};
std::optional<TildeKey> tildeKey(int number);

// A key with the modifiers that its sequence stands for.
struct KeyWithModifiers {
  Key key;
  int modifiers;
};
// The editing sequences st sends while keypad transmit mode is off (its Del is
// "delete character", Shift+End "erase line" and so on): exactly these
// parameters and final, or nothing. A bare CSI M, which also starts an old X10
// mouse report, is among them; the decoder takes it as Ctrl+Del only when no
// report follows. Under the kitty keyboard protocol CSI P is F1 instead.
std::optional<KeyWithModifiers> stEditingKey(std::string_view parameters, char final);

// The character of an application keypad key (SS3 and a final: p-y the digits,
// n the point, M Enter, ...), or -1.
int keypadCharacter(char final);

// A key of the kitty keyboard protocol's private-use numbers (CSI number u): the
// keypad's digits and operators (character) or its motion keys (key).
struct KittyKey {
  std::optional<Key> key;
  char character = 0;
};
std::optional<KittyKey> kittyKey(int number);

}  // namespace kelmet::key_sequences
