// The DOS key events of decoded keys.
#include "kelmet/platform/key_emitter.h"

#include "kelmet/platform/cp866.h"

namespace kelmet {

using key_sequences::Key;

namespace {

KeyEvent extended(std::uint8_t scanCode) { return KeyEvent{0, scanCode, 0}; }

}  // namespace

void KeyEmitter::key(Key key, int modifiers, bool explicitModifiers) {
  // The console's held keys count only when the sequence named no modifiers of its own.
  if (!explicitModifiers) modifiers |= consoleModifiers_;
  const key_sequences::KeyScanCodes& codes = key_sequences::scanCodes(key);
  // Alt wins over Ctrl, and Ctrl over Shift, so a combination still makes one event: Ctrl+Shift+F5
  // gives the Ctrl code 0x62.
  if (modifiers & modifier::kAlt) {
    events_.push_back(extended(codes.alt));
  } else if (modifiers & modifier::kCtrl) {
    events_.push_back(extended(codes.ctrl));
  } else if ((modifiers & modifier::kShift) && codes.shiftCharacter != 0) {
    // Shift+Left becomes '4' with shift bit 0 set. The cursor block's rows hold 0 in shifted, so
    // this test must come before the general Shift branch.
    events_.push_back(KeyEvent{static_cast<std::uint8_t>(codes.shiftCharacter), 0, 1});
  } else if (modifiers & modifier::kShift) {
    events_.push_back(extended(codes.shifted));
  } else {
    events_.push_back(extended(codes.plain));
  }
}

void KeyEmitter::character(std::uint8_t c, int modifiers) {
  if (modifiers & modifier::kAlt) {
    // Alt with a character that has no scan code, such as '!', makes no event; Ctrl or Shift
    // reported along with Alt is ignored.
    if (const std::uint8_t scan = key_sequences::altScanCode(c)) events_.push_back(extended(scan));
    return;
  }
  if (modifiers & modifier::kCtrl) {
    if ((c >= 'a' && c <= 'z') || (c >= '@' && c <= '_')) {
      // Masking keeps the low five bits: Ctrl+c, 0x63, becomes 3, which plain() then marks as the
      // break key.
      c = static_cast<std::uint8_t>(c & 0x1F);
    } else if (c == ' ') {
      c = 0;
    } else if (c == '?') {
      c = 0x7F;
    }
  } else if (modifiers & modifier::kShift) {
    if (c == 9) {
      key(Key::BackTab, 0, true);
      return;
    }
    if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
  }
  plain(c);
}

void KeyEmitter::keypad(std::uint8_t c, int modifiers) {
  if ((modifiers & modifier::kShift) && !(modifiers & (modifier::kCtrl | modifier::kAlt)) &&
      ((c >= '0' && c <= '9') || c == '.')) {
    events_.push_back(KeyEvent{c, 0, 1});
    return;
  }
  character(c, modifiers);
}

void KeyEmitter::plain(std::uint8_t c) {
  switch (c) {
    case 0:  // Ctrl+@ / Ctrl+Space: the PC gives it as an extended key
      events_.push_back(extended(0x03));
      return;
    case 0x7F:
    case 8:
      events_.push_back(KeyEvent{8, 0, 0});
      return;
    case 10:
    case 13:
      events_.push_back(KeyEvent{13, 0, 0});
      return;
    case 9:
      // A tab byte says nothing of Shift, so here only the console's held keys can tell Shift+Tab
      // from Tab.
      if (consoleModifiers_ & modifier::kShift) {
        key(Key::BackTab, 0, true);
        return;
      }
      break;
    case 3:
      events_.push_back(KeyEvent{3, 0, 0, true});
      return;
    default:
      break;
  }
  events_.push_back(KeyEvent{c, 0, 0});
}

void KeyEmitter::glyph(std::uint8_t c, bool pasted) {
  KeyEvent event{c, 0, static_cast<std::uint8_t>(c < 0x20 || c == 0x7F ? 1 : 0)};
  // The assignment replaces the whole event, so pasted must be set after it or the mark would be
  // lost.
  if (c == 0) event = extended(0x3F);  // character 0 is typed as F5 types it
  event.pasted = pasted;
  events_.push_back(event);
}

void KeyEmitter::missing() {
  KeyEvent event;
  event.kind = InputKind::missingCharacter;
  events_.push_back(event);
}

void KeyEmitter::mouse(const MouseReport& report) {
  KeyEvent event;
  event.kind = InputKind::mouse;
  event.mouse = report;
  events_.push_back(event);
}

void KeyEmitter::codePoint(int code, int modifiers) {
  if (code < 0 || code > 0x10FFFF) return;
  // The kitty keypad numbers also lie within the Unicode range, so they are looked up before the
  // code page conversion.
  if (const auto kitty = key_sequences::kittyKey(code)) {
    if (kitty->key)
      key(*kitty->key, modifiers, true);
    else
      keypad(static_cast<std::uint8_t>(kitty->character), modifiers);
    return;
  }
  const int byte = unicodeToCp866(static_cast<char32_t>(code));
  if (code == 0 || byte < 0) return;  // other functional keys (F13, Pause, Menu ...)
  // Ctrl with a letter of another layout (Ctrl+н where Ctrl+Y was meant) is no
  // character to type.
  if (code >= 0x80 && (modifiers & modifier::kCtrl)) return;
  // A control code below 0x80 skips this branch and is left to character() as a key; only a glyph
  // from elsewhere in Unicode is typed with Shift down.
  if (code >= 0x80 && (byte < 0x20 || byte == 0x7F)) {
    glyph(static_cast<std::uint8_t>(byte));  // a glyph such as ↓: text, not Ctrl+Y
    return;
  }
  character(static_cast<std::uint8_t>(byte), modifiers);
}

}  // namespace kelmet
