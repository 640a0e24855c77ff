// Making the DOS key events of one decoded key: a key of the sequence tables with
// its modifiers (the PC's scan codes with Shift, Ctrl and Alt, the keypad
// character with Shift), a character with modifiers, a byte as it came, a glyph
// typed as text, a character code page 866 lacks, a mouse report, and a key
// reported by its number (a code point or the kitty protocol's keypad numbers).
#pragma once

#include <cstdint>
#include <deque>

#include "kelmet/platform/key_decoder.h"
#include "kelmet/platform/key_sequences.h"

namespace kelmet {

// Appends the events of one key to the decoder's events; the console's
// modifiers apply when the sequence named none.
class KeyEmitter {
 public:
  KeyEmitter(std::deque<KeyEvent>& events, int consoleModifiers)
      : events_(events), consoleModifiers_(consoleModifiers) {}

  void key(key_sequences::Key key, int modifiers, bool explicitModifiers);
  // A character key (code page 866 byte, control codes as the terminal sends
  // them) with the modifiers a sequence reported for it.
  void character(std::uint8_t c, int modifiers);
  // A key of the numeric keypad that gives a character: with Shift alone it is
  // the keypad character with Shift down, as the PC keyboard gives it (Shift
  // with keypad 4 selects, with keypad 0 pastes).
  void keypad(std::uint8_t c, int modifiers);
  // A byte as it came from the terminal, without modifiers.
  void plain(std::uint8_t c);
  // A character that came as text (☺, ◙, ⌂, a letter ...): its byte, a control
  // byte with Shift down, so that it is typed and never taken for a key.
  void glyph(std::uint8_t c, bool pasted = false);
  // A typed character that code page 866 has no byte for.
  void missing();
  void mouse(const MouseReport& report);
  // A key reported by its number: a Unicode code point (CSI u of the kitty
  // keyboard protocol and others, xterm's modifyOtherKeys) or one of the kitty
  // protocol's private-use numbers for the keypad.
  void codePoint(int code, int modifiers);

 private:
  std::deque<KeyEvent>& events_;
  int consoleModifiers_;
};

}  // namespace kelmet
