// The key decoder: turns the bytes a terminal sends for key presses into the key
// events a PC keyboard would have delivered through DOS. It knows the sequences of
// xterm-compatible terminals, VTE, tmux, GNU screen, rxvt, st, the kitty keyboard
// protocol and the Linux console, all at once, whatever TERM says. It is pure:
// bytes in, events out, plus the news that no further byte came in time (a lone
// Esc is the Esc key only then). It also reads bracketed pastes and mouse
// reports, and swallows the terminal's answers and any other control sequence
// or string that is no key, whole.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "kelmet/platform/input_event.h"

namespace kelmet {

// One key as DOS delivers it: a character, or (character 0) an extended key with
// its scan code; shiftState bit 0 is set for Shift with a keypad key (the keypad
// digit or point the PC keyboard gives with Shift and NumLock off). breakKey marks
// Ctrl+C, the break key (character 3 can also come as the glyph ♥, which is none).
//
// A character that arrives as text (a glyph of a control byte such as ♪ or ←)
// comes with Shift down, the form in which the editor types a control character
// instead of running the key of that code. Inside a bracketed paste every event
// is marked pasted: line ends are Enter (13), a tab is Tab (9), every other
// character is text in that same form; kind pasteEnd closes the paste, with
// pasteLacked set when characters that code page 866 lacks were left out.
struct KeyEvent {
  std::uint8_t character = 0;
  std::uint8_t scanCode = 0;
  std::uint8_t shiftState = 0;
  bool breakKey = false;
  bool pasted = false;
  InputKind kind = InputKind::key;
  bool pasteLacked = false;
  MouseReport mouse{};
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// Modifier bits, as the terminals count them (their parameter minus 1).
namespace modifier {
inline constexpr int kShift = 1;
inline constexpr int kAlt = 2;
inline constexpr int kCtrl = 4;
inline constexpr int kMeta = 8;  // taken as Alt
}  // namespace modifier

class KeyDecoder {
 public:
  // How long a lone Esc waits for the rest of a sequence (the ESCDELAY of curses
  // programs); a begun sequence waits at least as long.
  static constexpr int kDefaultEscWait = 25;
  explicit KeyDecoder(int escWaitMilliseconds = kDefaultEscWait);

  // Takes bytes read from the terminal and decodes every complete key in them.
  // consoleModifiers are the modifier keys held down now, where the terminal can
  // tell (the Linux console sends none in its sequences); they apply to keys whose
  // sequence carries no modifiers of its own.
  void feed(std::string_view bytes, int consoleModifiers = 0);
  // No further byte came within waitMilliseconds, or the input ended: what is
  // pending stands for itself (a lone Esc is the Esc key, an unfinished sequence
  // is dropped, an unterminated paste ends).
  void timeout();
  // How long to wait for more bytes before calling timeout; -1 when nothing waits.
  int waitMilliseconds() const;
  // How long a lone Esc waits.
  int escWait() const { return escWait_; }

  bool hasEvent() const { return !events_.empty(); }
  // Whether a break key (Ctrl+C) waits among the decoded events.
  bool holdsBreak() const {
    for (const KeyEvent& event : events_)
      if (event.breakKey) return true;
    return false;
  }
  KeyEvent takeEvent();
  // Inside a bracketed paste (its end not seen yet).
  bool pasting() const { return pasting_; }
  // The terminal speaks the kitty keyboard protocol (its flags are pushed): it
  // sends F1-F4 as CSI P, Q, R, S, which are no st editing keys then.
  void setKittyKeyboard(bool on) { kittyKeyboard_ = on; }

 private:
  // Decodes one key at the start of rest_; returns the bytes it used, or 0 when
  // the bytes so far may be the start of a longer sequence (unless atEnd).
  std::size_t decodeOne(bool atEnd);
  std::size_t decodeCsi(std::size_t start, int extraModifiers, bool atEnd);
  void mapCsi(std::string_view parameters, char final, int extraModifiers);
  std::size_t decodeSs3(std::size_t start, int extraModifiers, bool atEnd);
  std::size_t decodeAltCharacter(bool atEnd);
  std::size_t decodePasted(bool atEnd);
  std::size_t swallow(bool atEnd);
  void decodePending(bool atEnd);
  void endPaste();

  // Inside a control sequence too long to keep, or a control string (a
  // terminal's answer): its bytes are dropped up to its end.
  enum class Swallowing { nothing, sequence, string };

  int escWait_;
  std::string pending_;
  std::string_view rest_;  // the undecoded part of pending_ while decoding
  std::deque<KeyEvent> events_;
  int consoleModifiers_ = 0;
  bool pasting_ = false;
  bool pasteLacked_ = false;
  Swallowing swallowing_ = Swallowing::nothing;
  bool kittyKeyboard_ = false;
};

}  // namespace kelmet
