// Decoding terminal key sequences into DOS key events: the control sequences of
// the terminal families, Alt as an Esc prefix, UTF-8 characters as their code
// page 866 byte, bracketed pastes and SGR mouse reports.
#include "kelmet/platform/key_decoder.h"

#include <algorithm>
#include <array>
#include <vector>

#include "kelmet/platform/cp866.h"

namespace kelmet {

namespace {

constexpr char kEsc = 0x1B;
// A sequence longer than this is garbage, not a key.
constexpr std::size_t kLongestSequence = 40;
// A begun sequence waits at least this long for its rest (longer than a lone Esc
// does by default), so that a slow link does not split it into keys.
constexpr int kSequenceWait = 100;
// A paste whose end marker never comes ends after this long without a byte, so
// that it cannot swallow the keys typed after it.
constexpr int kPasteWait = 1000;
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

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

KeyEvent extended(std::uint8_t scanCode) { return KeyEvent{0, scanCode, 0}; }

// The PC's Alt scan code for a character key, 0 when the PC has none we use.
std::uint8_t altScanCode(std::uint8_t c) {
  static constexpr std::uint8_t kLetters[26] = {
      0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (c >= 'a' && c <= 'z') return kLetters[c - 'a'];
  if (c >= 'A' && c <= 'Z') return kLetters[c - 'A'];
  if (c >= 1 && c <= 26 && c != 8 && c != 9 && c != 10 && c != 13) return kLetters[c - 1];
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
    case kEsc: return 0x01;          // Alt+Esc
    default: return 0;
  }
}

// The numbers of a sequence's parameters; an empty one is 0, sub-parameters after
// ":" are ignored.
std::vector<int> parseParameters(std::string_view text) {
  std::vector<int> numbers;
  if (text.empty()) return numbers;
  int value = 0;
  bool inSub = false;
  for (char ch : text) {
    if (ch == ';') {
      numbers.push_back(value);
      value = 0;
      inSub = false;
    } else if (ch == ':') {
      inSub = true;
    } else if (ch >= '0' && ch <= '9' && !inSub) {
      if (value < 100000) value = value * 10 + (ch - '0');
    }
  }
  numbers.push_back(value);
  return numbers;
}

// The modifier bits of a terminal's modifier parameter (1 + bits); the Meta bit
// counts as Alt, lock bits are ignored.
int modifierBits(int parameter) {
  if (parameter <= 1) return 0;
  const int bits = parameter - 1;
  int result = bits & (modifier::kShift | modifier::kAlt | modifier::kCtrl);
  if (bits & (modifier::kMeta | 32)) result |= modifier::kAlt;
  return result;
}

}  // namespace

namespace {

// Collects the events of one key with its modifiers, the console's modifiers
// applying when the sequence named none.
class Emitter {
 public:
  Emitter(std::deque<KeyEvent>& events, int consoleModifiers)
      : events_(events), consoleModifiers_(consoleModifiers) {}

  void key(Key key, int modifiers, bool explicitModifiers) {
    if (!explicitModifiers) modifiers |= consoleModifiers_;
    const KeyScanCodes& codes = kKeyScanCodes[static_cast<std::size_t>(key)];
    if (modifiers & modifier::kAlt) {
      events_.push_back(extended(codes.alt));
    } else if (modifiers & modifier::kCtrl) {
      events_.push_back(extended(codes.ctrl));
    } else if ((modifiers & modifier::kShift) && codes.shiftCharacter != 0) {
      events_.push_back(KeyEvent{static_cast<std::uint8_t>(codes.shiftCharacter), 0, 1});
    } else if (modifiers & modifier::kShift) {
      events_.push_back(extended(codes.shifted));
    } else {
      events_.push_back(extended(codes.plain));
    }
  }

  // A character key (code page 866 byte, control codes as the terminal sends
  // them) with the modifiers a sequence reported for it.
  void character(std::uint8_t c, int modifiers) {
    if (modifiers & modifier::kAlt) {
      if (const std::uint8_t scan = altScanCode(c)) events_.push_back(extended(scan));
      return;
    }
    if (modifiers & modifier::kCtrl) {
      if ((c >= 'a' && c <= 'z') || (c >= '@' && c <= '_')) {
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

  // A byte as it came from the terminal, without modifiers.
  void plain(std::uint8_t c) {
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

  // A character that came as text (☺, ◙, ⌂, a letter ...): its byte, a control
  // byte with Shift down, so that it is typed and never taken for a key.
  void glyph(std::uint8_t c, bool pasted = false) {
    KeyEvent event{c, 0, static_cast<std::uint8_t>(c < 0x20 || c == 0x7F ? 1 : 0)};
    if (c == 0) event = extended(0x3F);  // character 0 is typed as F5 types it
    event.pasted = pasted;
    events_.push_back(event);
  }

  // A typed character that code page 866 has no byte for.
  void missing() {
    KeyEvent event;
    event.kind = InputKind::missingCharacter;
    events_.push_back(event);
  }

  void mouse(const MouseReport& report) {
    KeyEvent event;
    event.kind = InputKind::mouse;
    event.mouse = report;
    events_.push_back(event);
  }

 private:
  std::deque<KeyEvent>& events_;
  int consoleModifiers_;
};

// The key of a letter final of CSI and SS3 sequences, or false.
bool letterKey(char final, Key& key) {
  switch (final) {
    case 'A': key = Key::Up; return true;
    case 'B': key = Key::Down; return true;
    case 'C': key = Key::Right; return true;
    case 'D': key = Key::Left; return true;
    case 'H': key = Key::Home; return true;
    case 'F': key = Key::End; return true;
    case 'E': case 'G': key = Key::Begin; return true;
    case 'P': key = Key::F1; return true;
    case 'Q': key = Key::F2; return true;
    case 'R': key = Key::F3; return true;
    case 'S': key = Key::F4; return true;
    case 'Z': key = Key::BackTab; return true;
    default: return false;
  }
}

// The key of a "CSI number ~" sequence: the VT220 editing keys (1-6), rxvt's
// Home and End (7, 8) and the function keys; rxvt and the Linux console send
// Shift+F3 to Shift+F10 as the numbers 25-34. Sets shifted for those.
bool tildeKey(int number, Key& key, bool& shifted) {
  shifted = false;
  switch (number) {
    case 1: case 7: key = Key::Home; return true;
    case 2: key = Key::Ins; return true;
    case 3: key = Key::Del; return true;
    case 4: case 8: key = Key::End; return true;
    case 5: key = Key::PgUp; return true;
    case 6: key = Key::PgDn; return true;
    case 11: case 12: case 13: case 14: case 15:
      key = static_cast<Key>(static_cast<int>(Key::F1) + number - 11);
      return true;
    case 17: case 18: case 19: case 20: case 21:
      key = static_cast<Key>(static_cast<int>(Key::F6) + number - 17);
      return true;
    case 23: key = Key::F11; return true;
    case 24: key = Key::F12; return true;
    case 25: case 26:
      key = static_cast<Key>(static_cast<int>(Key::F3) + number - 25);
      shifted = true;
      return true;
    case 28: case 29:
      key = static_cast<Key>(static_cast<int>(Key::F5) + number - 28);
      shifted = true;
      return true;
    case 31: case 32: case 33: case 34:
      key = static_cast<Key>(static_cast<int>(Key::F7) + number - 31);
      shifted = true;
      return true;
    default:
      return false;
  }
}

// A key reported by its Unicode code point (CSI u, xterm's modifyOtherKeys).
void codePointKey(Emitter& emit, int code, int modifiers) {
  if (code < 0 || code > 0x10FFFF) return;
  int byte = unicodeToCp866(static_cast<char32_t>(code));
  if (code == 0 || byte < 0) return;  // keypad and other functional keys of kitty
  if (code >= 0x80 && (byte < 0x20 || byte == 0x7F)) {
    emit.glyph(static_cast<std::uint8_t>(byte));  // a glyph such as ↓: text, not Ctrl+Y
    return;
  }
  emit.character(static_cast<std::uint8_t>(byte), modifiers);
}

}  // namespace

KeyDecoder::KeyDecoder(int escWaitMilliseconds) : escWait_(std::max(escWaitMilliseconds, 0)) {}

void KeyDecoder::feed(std::string_view bytes, int consoleModifiers) {
  consoleModifiers_ = consoleModifiers;
  pending_.append(bytes);
  decodePending(false);
}

void KeyDecoder::timeout() {
  decodePending(true);
  if (pasting_) endPaste();
}

int KeyDecoder::waitMilliseconds() const {
  if (pasting_) return kPasteWait;
  if (pending_.empty()) return -1;
  if (pending_ == "\x1b" || pending_ == "\x1b\x1b") return escWait_;
  return std::max(kSequenceWait, escWait_);
}

void KeyDecoder::endPaste() {
  KeyEvent event;
  event.kind = InputKind::pasteEnd;
  event.pasted = true;
  event.pasteLacked = pasteLacked_;
  events_.push_back(event);
  pasting_ = false;
  pasteLacked_ = false;
}

KeyEvent KeyDecoder::takeEvent() {
  KeyEvent event = events_.front();
  events_.pop_front();
  return event;
}

// Decodes from the front of pending_ and removes what was used in one go (a paste
// of a megabyte arrives as many reads of many keys each).
void KeyDecoder::decodePending(bool atEnd) {
  std::size_t done = 0;
  while (done < pending_.size()) {
    rest_ = std::string_view(pending_).substr(done);
    const std::size_t used = pasting_ ? decodePasted(atEnd) : decodeOne(atEnd);
    if (used == 0) break;
    done += used;
  }
  rest_ = {};
  pending_.erase(0, done);
}

// One character of a paste: text in every case, except that a line end (CR, LF
// or CR LF) is Enter and a tab is Tab; only the end marker ends it.
std::size_t KeyDecoder::decodePasted(bool atEnd) {
  Emitter emit(events_, consoleModifiers_);
  const std::string_view s = rest_;
  const auto first = static_cast<std::uint8_t>(s[0]);
  if (first == kEsc) {
    if (s.starts_with(kPasteEnd)) {
      endPaste();
      return kPasteEnd.size();
    }
    if (!atEnd && kPasteEnd.starts_with(s)) return 0;  // may be the end marker
    emit.glyph(first, true);
    return 1;
  }
  if (first == '\r' || first == '\n') {
    if (first == '\r' && s.size() == 1 && !atEnd) return 0;  // CR LF split across reads
    KeyEvent enter{13, 0, 0};
    enter.pasted = true;
    events_.push_back(enter);
    return first == '\r' && s.size() > 1 && s[1] == '\n' ? 2 : 1;
  }
  if (first == '\t') {
    KeyEvent tab{9, 0, 0};
    tab.pasted = true;
    events_.push_back(tab);
    return 1;
  }
  if (first < 0x80) {
    emit.glyph(first, true);
    return 1;
  }
  std::size_t length;
  const long c = decodeUtf8(s, 0, length);
  if (c == -2 && !atEnd) return 0;
  const int byte = c >= 0 ? unicodeToCp866(static_cast<char32_t>(c)) : -1;
  if (byte >= 0)
    emit.glyph(static_cast<std::uint8_t>(byte), true);
  else
    pasteLacked_ = true;  // left out; the paste's end beeps once for all of them
  return length;
}

std::size_t KeyDecoder::decodeOne(bool atEnd) {
  Emitter emit(events_, consoleModifiers_);
  const std::string_view s = rest_;
  const auto first = static_cast<std::uint8_t>(s[0]);
  if (first == kEsc) {
    if (s.size() == 1) {
      if (!atEnd) return 0;
      emit.plain(27);
      return 1;
    }
    if (s[1] == '[') return decodeCsi(2, 0, atEnd);
    if (s[1] == 'O') return decodeSs3(2, 0, atEnd);
    if (s[1] == kEsc) {
      // Esc Esc [ ... is Alt with a key in rxvt and screen; otherwise the first
      // Esc is the Esc key and the second starts over.
      if (s.size() == 2 && !atEnd) return 0;
      if (s.size() > 2 && s[2] == '[') return decodeCsi(3, modifier::kAlt, atEnd);
      if (s.size() > 2 && s[2] == 'O') return decodeSs3(3, modifier::kAlt, atEnd);
      emit.plain(27);
      return 1;
    }
    return decodeAltCharacter(atEnd);
  }
  if (first < 0x80) {
    emit.plain(first);
    return 1;
  }
  std::size_t length;
  const long c = decodeUtf8(s, 0, length);
  if (c == -2) return atEnd ? length : 0;
  if (c >= 0) {
    const int byte = unicodeToCp866(static_cast<char32_t>(c));
    if (byte >= 0)
      emit.glyph(static_cast<std::uint8_t>(byte));
    else
      emit.missing();  // a character code page 866 lacks: the editor beeps
  }
  return length;  // an invalid byte: dropped
}

// Esc followed by a character: Alt with that key.
std::size_t KeyDecoder::decodeAltCharacter(bool atEnd) {
  Emitter emit(events_, consoleModifiers_);
  if (rest_[1] == '\t') {  // the Linux console's Shift+Tab (its kcbt); Alt+Tab means nothing
    emit.key(Key::BackTab, 0, true);
    return 2;
  }
  std::size_t length;
  const long c = decodeUtf8(rest_, 1, length);
  if (c == -2) return atEnd ? 1 + length : 0;
  if (c >= 0) {
    const int byte = unicodeToCp866(static_cast<char32_t>(c));
    if (byte >= 0) emit.character(static_cast<std::uint8_t>(byte), modifier::kAlt);
  }
  return 1 + length;
}

// A control sequence introducer sequence whose parameters start at start.
std::size_t KeyDecoder::decodeCsi(std::size_t start, int extraModifiers, bool atEnd) {
  Emitter emit(events_, consoleModifiers_);
  const std::string_view s = rest_;
  if (start >= s.size()) {
    if (!atEnd) return 0;
    if (extraModifiers != 0) {  // Esc Esc [ and nothing more: the Esc key first
      emit.plain(27);
      return 1;
    }
    emit.character('[', modifier::kAlt);  // Esc [ alone: Alt+[
    return s.size();
  }
  if (s[start] == '[') {  // the Linux console's F1-F5: Esc [ [ A ... Esc [ [ E
    if (start + 1 >= s.size()) return atEnd ? s.size() : 0;
    const char final = s[start + 1];
    if (final >= 'A' && final <= 'E')
      emit.key(static_cast<Key>(static_cast<int>(Key::F1) + (final - 'A')), extraModifiers, false);
    return start + 2;
  }
  if (s[start] == '<') return decodeMouse(start + 1, atEnd);
  if (s[start] == 'M') {
    // A mouse report in the old X10 encoding (three raw bytes follow), which a
    // terminal without the SGR encoding sends: ignored whole, never typed.
    if (s.size() < start + 4) return atEnd ? s.size() : 0;
    return start + 4;
  }
  std::size_t i = start;
  while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x30 &&
         static_cast<unsigned char>(s[i]) <= 0x3F)
    ++i;
  const std::size_t parametersEnd = i;
  // Intermediate bytes; rxvt's "$" (Shift) is taken as a final.
  while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F && s[i] != '$') ++i;
  if (i >= s.size()) {
    if (i - start + 2 > kLongestSequence) return i;
    return atEnd ? s.size() : 0;
  }
  const auto finalByte = static_cast<unsigned char>(s[i]);
  if (finalByte < 0x40 && finalByte != '$') return i;  // broken off: drop what came
  if (finalByte > 0x7E) return i;
  const char final = static_cast<char>(finalByte);
  const std::size_t used = i + 1;
  const std::string_view parameterText = s.substr(start, parametersEnd - start);
  if (i != parametersEnd) return used;  // intermediates: no key sequence we know
  if (!parameterText.empty() && (parameterText[0] < '0' || parameterText[0] > ';'))
    return used;  // private parameters: a terminal's report, not a key
  const std::vector<int> p = parseParameters(parameterText);

  Key key;
  if (letterKey(final, key)) {
    const bool explicitModifiers = p.size() >= 2;
    const int modifiers = (explicitModifiers ? modifierBits(p[1]) : 0) | extraModifiers;
    emit.key(key, modifiers, explicitModifiers || extraModifiers != 0);
    return used;
  }
  switch (final) {
    case 'a': case 'b': case 'c': case 'd': {  // rxvt: Shift with the arrows
      static constexpr Key kArrows[4] = {Key::Up, Key::Down, Key::Right, Key::Left};
      emit.key(kArrows[final - 'a'], modifier::kShift | extraModifiers, true);
      return used;
    }
    case '~': case '$': case '^': case '@': {
      if (p.empty()) return used;
      if (final == '~' && p[0] == 27 && p.size() >= 3) {  // xterm modifyOtherKeys
        codePointKey(emit, p[2], modifierBits(p[1]) | extraModifiers);
        return used;
      }
      if (final == '~' && p.size() == 1 && p[0] == 200) {  // a bracketed paste begins
        pasting_ = true;
        pasteLacked_ = false;
        return used;
      }
      bool shiftedFunction;
      if (!tildeKey(p[0], key, shiftedFunction)) return used;  // incl. paste brackets
      int modifiers = extraModifiers;
      bool explicitModifiers = extraModifiers != 0 || shiftedFunction;
      if (final == '~' && p.size() >= 2) {
        modifiers |= modifierBits(p[1]);
        explicitModifiers = true;
      } else if (final == '$') {  // rxvt: Shift, Ctrl, Ctrl+Shift
        modifiers |= modifier::kShift;
        explicitModifiers = true;
      } else if (final == '^') {
        modifiers |= modifier::kCtrl;
        explicitModifiers = true;
      } else if (final == '@') {
        modifiers |= modifier::kCtrl | modifier::kShift;
        explicitModifiers = true;
      }
      if (shiftedFunction) modifiers |= modifier::kShift;
      emit.key(key, modifiers, explicitModifiers);
      return used;
    }
    case 'u':  // CSI code ; modifiers u
      if (!p.empty()) codePointKey(emit, p[0], (p.size() >= 2 ? modifierBits(p[1]) : 0) | extraModifiers);
      return used;
    default:
      return used;  // a sequence that is no key we know
  }
}

// A single shift 3 sequence (Esc O): application cursor keys, F1-F4, rxvt's Ctrl
// with the arrows, the application keypad.
std::size_t KeyDecoder::decodeSs3(std::size_t start, int extraModifiers, bool atEnd) {
  Emitter emit(events_, consoleModifiers_);
  const std::string_view s = rest_;
  std::size_t i = start;
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) ++i;
  if (i >= s.size()) {
    if (!atEnd) return i - start + 2 > kLongestSequence ? i : 0;
    if (i == start && extraModifiers != 0) {  // Esc Esc O and nothing more
      emit.plain(27);
      return 1;
    }
    if (i == start) emit.character('O', modifier::kAlt);  // Esc O alone: Alt+O
    return s.size();
  }
  const char final = s[i];
  const std::size_t used = i + 1;
  if (static_cast<unsigned char>(final) < 0x20 || static_cast<unsigned char>(final) > 0x7E) return i;
  const std::vector<int> p = parseParameters(s.substr(start, i - start));
  const bool explicitModifiers = !p.empty() && p.back() > 1;
  const int modifiers = (explicitModifiers ? modifierBits(p.back()) : 0) | extraModifiers;
  Key key;
  if (letterKey(final, key)) {
    emit.key(key, modifiers, explicitModifiers || extraModifiers != 0);
    return used;
  }
  if (final >= 'a' && final <= 'd') {  // rxvt: Ctrl with the arrows
    static constexpr Key kArrows[4] = {Key::Up, Key::Down, Key::Right, Key::Left};
    emit.key(kArrows[final - 'a'], modifier::kCtrl | modifiers, true);
    return used;
  }
  if (final >= 'p' && final <= 'y') {  // application keypad digits
    emit.character(static_cast<std::uint8_t>('0' + (final - 'p')), modifiers);
    return used;
  }
  switch (final) {
    case 'M': emit.character(13, modifiers); break;
    case 'n': emit.character('.', modifiers); break;
    case 'j': emit.character('*', modifiers); break;
    case 'k': emit.character('+', modifiers); break;
    case 'l': emit.character(',', modifiers); break;
    case 'm': emit.character('-', modifiers); break;
    case 'o': emit.character('/', modifiers); break;
    case 'X': emit.character('=', modifiers); break;
    case 'I': emit.character(9, modifiers); break;
    case ' ': emit.character(' ', modifiers); break;
    default: break;
  }
  return used;
}

// An SGR mouse report, Esc [ < button ; column ; row, then M (press, drag,
// wheel) or m (release); the parameters start at start. Anything malformed is
// dropped whole.
std::size_t KeyDecoder::decodeMouse(std::size_t start, bool atEnd) {
  Emitter emit(events_, consoleModifiers_);
  const std::string_view s = rest_;
  std::size_t i = start;
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) ++i;
  if (i >= s.size()) {
    if (i > kLongestSequence) return i;
    return atEnd ? s.size() : 0;
  }
  const char final = s[i];
  if (static_cast<unsigned char>(final) < 0x40 || static_cast<unsigned char>(final) > 0x7E)
    return i;  // broken off by another byte: drop what came
  const std::size_t used = i + 1;
  const std::string_view text = s.substr(start, i - start);
  if ((final != 'M' && final != 'm') || text.empty() || std::count(text.begin(), text.end(), ';') != 2)
    return used;
  const std::vector<int> p = parseParameters(text);
  const int code = p[0];
  MouseReport report;
  report.column = p[1];
  report.row = p[2];
  if (report.column < 1 || report.row < 1 || code >= 128) return used;  // extra buttons: none of ours
  report.modifiers = static_cast<std::uint8_t>(((code & 4) ? modifier::kShift : 0) |
                                               ((code & 8) ? modifier::kAlt : 0) |
                                               ((code & 16) ? modifier::kCtrl : 0));
  const int button = code & 3;
  if (code & 64) {
    if (final == 'm' || button > 1) return used;  // horizontal wheel
    report.action = button == 0 ? MouseAction::wheelUp : MouseAction::wheelDown;
  } else if (button == 3) {
    return used;  // motion without a button
  } else {
    report.button = static_cast<std::uint8_t>(button);
    report.action = final == 'm' ? MouseAction::release : (code & 32) ? MouseAction::drag : MouseAction::press;
  }
  emit.mouse(report);
  return used;
}

}  // namespace kelmet
