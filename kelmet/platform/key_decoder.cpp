// Decoding terminal key sequences into DOS key events: the control sequences of
// the terminal families (found whole, then looked up in the tables of
// key_sequences), Alt as an Esc prefix, UTF-8 characters as their code page 866
// byte, bracketed pastes and SGR mouse reports. Control sequences and control
// strings that are no key are swallowed whole, however long they are.
#include "kelmet/platform/key_decoder.h"

#include <algorithm>
#include <vector>

#include "kelmet/platform/cp866.h"
#include "kelmet/platform/key_emitter.h"
#include "kelmet/platform/key_sequences.h"

namespace kelmet {

using key_sequences::Key;

namespace {

constexpr char kEsc = 0x1B;
// An unfinished sequence longer than this is not kept: the decoder remembers
// only that it is inside one and drops its bytes up to its end.
constexpr std::size_t kLongestSequence = 40;
// A begun sequence waits at least this long for its rest (longer than a lone Esc
// does by default), so that a slow link does not split it into keys.
constexpr int kSequenceWait = 100;
// A paste whose end marker never comes ends after this long without a byte, so
// that it cannot swallow the keys typed after it.
constexpr int kPasteWait = 1000;
constexpr std::string_view kPasteEnd = "\x1b[201~";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The letter after Esc that opens a control string: a device control string
// (P), an operating system command (]), an application program command (_), a
// privacy message (^) or a start of string (X).
bool startsControlString(char c) { return c == 'P' || c == ']' || c == '_' || c == '^' || c == 'X'; }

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
    } else if (isDigit(ch) && !inSub) {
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

// Where a control sequence ends. Its parameter bytes (0x30-0x3F) and
// intermediate bytes (0x20-0x2F) run up to a final byte (0x40-0x7E), in any
// order and number (a malformed one is still one sequence); any other byte
// breaks it off. rxvt ends its Shift, Ctrl and Ctrl+Shift keys with "$", "^" and
// "@": a "$" after plain numbers is such a final.
struct SequenceEnd {
  enum Status { complete, unfinished, brokenOff } status;
  std::size_t parametersEnd;  // the first byte after the parameters
  std::size_t at;             // the final byte, the byte that broke it off, or the end
};

SequenceEnd findSequenceEnd(std::string_view s, std::size_t start) {
  const bool plainNumbers = start >= s.size() || !(s[start] >= '<' && s[start] <= '?');
  std::size_t parametersEnd = std::string_view::npos;
  std::size_t i = start;
  for (; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '$' && plainNumbers && parametersEnd == std::string_view::npos) break;
    if (c < 0x20 || c > 0x3F) break;
    if (c < 0x30 && parametersEnd == std::string_view::npos) parametersEnd = i;
  }
  if (parametersEnd == std::string_view::npos) parametersEnd = i;
  if (i >= s.size()) return {SequenceEnd::unfinished, parametersEnd, i};
  const auto c = static_cast<unsigned char>(s[i]);
  if (c >= 0x40 && c <= 0x7E) return {SequenceEnd::complete, parametersEnd, i};
  if (c == '$') return {SequenceEnd::complete, parametersEnd, i};
  return {SequenceEnd::brokenOff, parametersEnd, i};
}

// An SGR mouse report: the text between "<" and the final M (press, drag,
// wheel) or m (release). Anything malformed gives nothing.
void mouseReport(KeyEmitter& emit, std::string_view text, char final) {
  if ((final != 'M' && final != 'm') || text.empty() || std::count(text.begin(), text.end(), ';') != 2 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return isDigit(c) || c == ';'; }))
    return;
  const std::vector<int> p = parseParameters(text);
  const int code = p[0];
  MouseReport report;
  report.column = p[1];
  report.row = p[2];
  if (report.column < 1 || report.row < 1 || code >= 128) return;  // extra buttons: none of ours
  report.modifiers = static_cast<std::uint8_t>(((code & 4) ? modifier::kShift : 0) |
                                               ((code & 8) ? modifier::kAlt : 0) |
                                               ((code & 16) ? modifier::kCtrl : 0));
  const int button = code & 3;
  if (code & 64) {
    if (final == 'm' || button > 1) return;  // horizontal wheel
    report.action = button == 0 ? MouseAction::wheelUp : MouseAction::wheelDown;
  } else if (button == 3) {
    return;  // motion without a button
  } else {
    report.button = static_cast<std::uint8_t>(button);
    report.action = final == 'm' ? MouseAction::release : (code & 32) ? MouseAction::drag : MouseAction::press;
  }
  emit.mouse(report);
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
  swallowing_ = Swallowing::nothing;  // whatever came of a long sequence is over
  if (pasting_) endPaste();
}

int KeyDecoder::waitMilliseconds() const {
  if (pasting_) return kPasteWait;
  if (swallowing_ != Swallowing::nothing) return std::max(kSequenceWait, escWait_);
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
    std::size_t used;
    if (swallowing_ != Swallowing::nothing) {
      used = swallow(atEnd);
      if (used == 0 && swallowing_ == Swallowing::nothing) continue;  // over: decode the rest
    } else {
      used = pasting_ ? decodePasted(atEnd) : decodeOne(atEnd);
    }
    if (used == 0) break;
    done += used;
  }
  rest_ = {};
  pending_.erase(0, done);
}

// The bytes of a long control sequence, or of a control string (a device's
// answer), that the decoder is inside: dropped up to and with its end.
std::size_t KeyDecoder::swallow(bool atEnd) {
  const std::string_view s = rest_;
  if (swallowing_ == Swallowing::sequence) {
    const SequenceEnd end = findSequenceEnd(s, 0);
    if (end.status == SequenceEnd::unfinished) return s.size();
    swallowing_ = Swallowing::nothing;
    return end.status == SequenceEnd::complete ? end.at + 1 : end.at;
  }
  // A control string ends with the string terminator (Esc \) or, as xterm also
  // accepts, BEL; an Esc followed by anything else starts a new sequence.
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\a') {
      swallowing_ = Swallowing::nothing;
      return i + 1;
    }
    if (s[i] != kEsc) continue;
    if (i + 1 >= s.size()) {
      if (!atEnd) return i;  // the terminator may be split across reads
      swallowing_ = Swallowing::nothing;
      return s.size();
    }
    swallowing_ = Swallowing::nothing;
    return s[i + 1] == '\\' ? i + 2 : i;
  }
  return s.size();
}

// One character of a paste: text in every case, except that a line end (CR, LF
// or CR LF) is Enter and a tab is Tab; only the end marker ends it.
std::size_t KeyDecoder::decodePasted(bool atEnd) {
  KeyEmitter emit(events_, consoleModifiers_);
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
  KeyEmitter emit(events_, consoleModifiers_);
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
    if (startsControlString(s[1])) {
      // A control string (a terminal's answer such as its version or cursor
      // style, a sixel image, a graphics protocol's reply): swallowed up to its
      // terminator, however its text begins. Esc and the letter with nothing
      // after them in time is Alt with the key.
      if (s.size() == 2) return atEnd ? decodeAltCharacter(atEnd) : 0;
      swallowing_ = Swallowing::string;
      return 2;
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
  KeyEmitter emit(events_, consoleModifiers_);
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

// A control sequence introducer sequence whose parameters start at start: found
// whole, then mapped to its key.
std::size_t KeyDecoder::decodeCsi(std::size_t start, int extraModifiers, bool atEnd) {
  KeyEmitter emit(events_, consoleModifiers_);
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
  if (s[start] == 'M') {
    // Esc [ M starts a mouse report in the old X10 encoding (three bytes of 0x20
    // and above follow), which a terminal without the SGR encoding sends: ignored
    // whole, never typed. Alone, or followed by a control byte or another
    // sequence, it is st's Ctrl+Del.
    if (start + 1 >= s.size() && !atEnd) return 0;
    if (start + 1 >= s.size() || static_cast<unsigned char>(s[start + 1]) < 0x20) {
      emit.key(Key::Del, modifier::kCtrl | extraModifiers, true);
      return start + 1;
    }
    if (s.size() < start + 4) return atEnd ? s.size() : 0;
    return start + 4;
  }
  const SequenceEnd end = findSequenceEnd(s, start);
  if (end.status == SequenceEnd::brokenOff) return end.at;  // drop what came
  if (end.status == SequenceEnd::unfinished) {
    if (atEnd) return s.size();
    if (s.size() - start > kLongestSequence) {
      swallowing_ = Swallowing::sequence;  // garbage, not a key: dropped up to its end
      return s.size();
    }
    return 0;
  }
  const char final = s[end.at];
  // Intermediates, or a length no key has: no key sequence we know.
  if (end.parametersEnd != end.at || end.at - start > kLongestSequence) return end.at + 1;
  mapCsi(s.substr(start, end.at - start), final, extraModifiers);
  return end.at + 1;
}

// The key of a whole control sequence: its parameters and its final.
void KeyDecoder::mapCsi(std::string_view parameterText, char final, int extraModifiers) {
  KeyEmitter emit(events_, consoleModifiers_);
  if (!parameterText.empty() && parameterText[0] == '<') {
    if (extraModifiers == 0) mouseReport(emit, parameterText.substr(1), final);
    return;
  }
  if (!parameterText.empty() && (parameterText[0] < '0' || parameterText[0] > ';'))
    return;  // private parameters: a terminal's report, not a key
  if (const auto st = key_sequences::stEditingKey(parameterText, final); st && !kittyKeyboard_) {
    emit.key(st->key, st->modifiers | extraModifiers, true);
    return;
  }
  const std::vector<int> p = parseParameters(parameterText);
  if (const auto key = key_sequences::letterKey(final)) {
    const bool explicitModifiers = p.size() >= 2;
    const int modifiers = (explicitModifiers ? modifierBits(p[1]) : 0) | extraModifiers;
    emit.key(*key, modifiers, explicitModifiers || extraModifiers != 0);
    return;
  }
  switch (final) {
    case 'a': case 'b': case 'c': case 'd': {  // rxvt: Shift with the arrows
      static constexpr Key kArrows[4] = {Key::Up, Key::Down, Key::Right, Key::Left};
      emit.key(kArrows[final - 'a'], modifier::kShift | extraModifiers, true);
      return;
    }
    case '~': case '$': case '^': case '@': {
      if (p.empty()) return;
      if (final == '~' && p[0] == 27 && p.size() >= 3) {  // xterm modifyOtherKeys
        emit.codePoint(p[2], modifierBits(p[1]) | extraModifiers);
        return;
      }
      if (final == '~' && p.size() == 1 && p[0] == 200) {  // a bracketed paste begins
        pasting_ = true;
        pasteLacked_ = false;
        return;
      }
      const auto tilde = key_sequences::tildeKey(p[0]);
      if (!tilde) return;  // incl. paste brackets
      int modifiers = extraModifiers;
      bool explicitModifiers = extraModifiers != 0 || tilde->shifted;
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
      if (tilde->shifted) modifiers |= modifier::kShift;
      emit.key(tilde->key, modifiers, explicitModifiers);
      return;
    }
    case 'u':  // CSI code ; modifiers u
      if (!p.empty()) emit.codePoint(p[0], (p.size() >= 2 ? modifierBits(p[1]) : 0) | extraModifiers);
      return;
    default:
      return;  // a sequence that is no key we know
  }
}

// A single shift 3 sequence (Esc O): application cursor keys, F1-F4, rxvt's Ctrl
// with the arrows, the keypad's codes (rxvt's Shift with it, Enter).
std::size_t KeyDecoder::decodeSs3(std::size_t start, int extraModifiers, bool atEnd) {
  KeyEmitter emit(events_, consoleModifiers_);
  const std::string_view s = rest_;
  std::size_t i = start;
  while (i < s.size() && (isDigit(s[i]) || s[i] == ';')) ++i;
  if (i >= s.size()) {
    if (!atEnd) {
      if (i - start + 2 <= kLongestSequence) return 0;
      swallowing_ = Swallowing::sequence;
      return s.size();
    }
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
  if (i - start > kLongestSequence) return used;  // no key is that long
  const std::vector<int> p = parseParameters(s.substr(start, i - start));
  const bool explicitModifiers = !p.empty() && p.back() > 1;
  const int modifiers = (explicitModifiers ? modifierBits(p.back()) : 0) | extraModifiers;
  if (const auto key = key_sequences::letterKey(final)) {
    emit.key(*key, modifiers, explicitModifiers || extraModifiers != 0);
    return used;
  }
  if (final >= 'a' && final <= 'd') {  // rxvt: Ctrl with the arrows
    static constexpr Key kArrows[4] = {Key::Up, Key::Down, Key::Right, Key::Left};
    emit.key(kArrows[final - 'a'], modifier::kCtrl | modifiers, true);
    return used;
  }
  if (const int c = key_sequences::keypadCharacter(final); c >= 0) {
    // With the keypad in numeric mode (as the editor keeps it) the keypad's
    // digits and point come as codes only from rxvt, and only with Shift.
    const bool digitOrPoint = (c >= '0' && c <= '9') || c == '.';
    emit.keypad(static_cast<std::uint8_t>(c), digitOrPoint && p.empty() ? modifier::kShift | extraModifiers : modifiers);
  }
  return used;
}

}  // namespace kelmet
