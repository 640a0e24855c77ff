// The key decoder: the byte sequences of each terminal family and the DOS key
// events they must give; sequences split across reads; Esc and its delay; Alt;
// UTF-8 and its glyphs of control bytes; the Linux console's shift state;
// bracketed pastes; SGR mouse reports.
#include "kelmet/platform/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace kelmet {

void PrintTo(const KeyEvent& e, std::ostream* os) {
  if (e.kind == InputKind::pasteEnd) {
    *os << "pasteEnd" << (e.pasteLacked ? "(lacked)" : "");
    return;
  }
  if (e.kind == InputKind::missingCharacter) {
    *os << "missing";
    return;
  }
  if (e.kind == InputKind::mouse) {
    *os << "mouse(action " << int(e.mouse.action) << ", button " << int(e.mouse.button) << ", mod "
        << int(e.mouse.modifiers) << ", " << e.mouse.column << ":" << e.mouse.row << ")";
    return;
  }
  if (e.pasted) *os << "pasted ";
  if (e.character == 0)
    *os << "ext(0x" << std::hex << int(e.scanCode) << ")";
  else
    *os << "ch(0x" << std::hex << int(e.character) << (e.shiftState ? ", shift" : "")
        << (e.breakKey ? ", break)" : ")");
}

namespace {

KeyEvent ext(int scanCode) { return KeyEvent{0, static_cast<std::uint8_t>(scanCode), 0}; }
KeyEvent ch(int c) { return KeyEvent{static_cast<std::uint8_t>(c), 0, 0}; }
// Ctrl+C, the break key.
KeyEvent breakKey() { return KeyEvent{3, 0, 0, true}; }
// What Shift with a keypad key gives with NumLock off: its digit with Shift down.
KeyEvent shifted(char c) { return KeyEvent{static_cast<std::uint8_t>(c), 0, 1}; }
// A control byte that came as text (its glyph): typed, in the Shift form.
KeyEvent text(int c) { return KeyEvent{static_cast<std::uint8_t>(c), 0, 1}; }
KeyEvent missing() {
  KeyEvent e;
  e.kind = InputKind::missingCharacter;
  return e;
}
// A character of a paste: a control byte in the Shift form, line ends as Enter,
// Tab as Tab.
KeyEvent pasted(int c) {
  KeyEvent e{static_cast<std::uint8_t>(c), 0,
             static_cast<std::uint8_t>((c < 0x20 && c != 9 && c != 13) || c == 0x7F ? 1 : 0)};
  e.pasted = true;
  return e;
}
// A glyph of a control byte in a paste: text even where it is the code of a key.
KeyEvent pastedGlyph(int c) {
  KeyEvent e = text(c);
  e.pasted = true;
  return e;
}
KeyEvent pasteEnd(bool lacked = false) {
  KeyEvent e;
  e.kind = InputKind::pasteEnd;
  e.pasted = true;
  e.pasteLacked = lacked;
  return e;
}
std::vector<KeyEvent> pastedText(std::string_view text) {
  std::vector<KeyEvent> events;
  for (char c : text) events.push_back(pasted(static_cast<unsigned char>(c)));
  return events;
}

std::vector<KeyEvent> drain(KeyDecoder& decoder) {
  std::vector<KeyEvent> events;
  while (decoder.hasEvent()) events.push_back(decoder.takeEvent());
  return events;
}

// The bytes arrive in one read and nothing follows in time.
std::vector<KeyEvent> decode(std::string_view bytes, int consoleModifiers = 0) {
  KeyDecoder decoder;
  decoder.feed(bytes, consoleModifiers);
  decoder.timeout();
  return drain(decoder);
}

struct Case {
  const char* family;
  std::string bytes;
  std::vector<KeyEvent> events;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      // xterm, VTE, tmux, screen: normal and application cursor keys.
      {"xterm", "\x1b[A", {ext(0x48)}},
      {"xterm", "\x1b[B", {ext(0x50)}},
      {"xterm", "\x1b[C", {ext(0x4D)}},
      {"xterm", "\x1b[D", {ext(0x4B)}},
      {"xterm", "\x1b[H", {ext(0x47)}},
      {"xterm", "\x1b[F", {ext(0x4F)}},
      {"xterm", "\x1bOA", {ext(0x48)}},
      {"xterm", "\x1bOD", {ext(0x4B)}},
      {"xterm", "\x1bOH", {ext(0x47)}},
      {"xterm", "\x1bOF", {ext(0x4F)}},
      {"xterm", "\x1b[2~", {ext(0x52)}},
      {"xterm", "\x1b[3~", {ext(0x53)}},
      {"xterm", "\x1b[5~", {ext(0x49)}},
      {"xterm", "\x1b[6~", {ext(0x51)}},
      {"xterm", "\x1bOP", {ext(0x3B)}},
      {"xterm", "\x1bOQ", {ext(0x3C)}},
      {"xterm", "\x1bOR", {ext(0x3D)}},
      {"xterm", "\x1bOS", {ext(0x3E)}},
      {"xterm", "\x1b[15~", {ext(0x3F)}},
      {"xterm", "\x1b[17~", {ext(0x40)}},
      {"xterm", "\x1b[18~", {ext(0x41)}},
      {"xterm", "\x1b[19~", {ext(0x42)}},
      {"xterm", "\x1b[20~", {ext(0x43)}},
      {"xterm", "\x1b[21~", {ext(0x44)}},
      {"xterm", "\x1b[Z", {ext(0x0F)}},
      {"linux", "\x1b\t", {ext(0x0F)}},  // the Linux console's Shift+Tab
      // Shift with the cursor block: the keypad digits with Shift, so they select.
      {"xterm", "\x1b[1;2F", {shifted('1')}},
      {"xterm", "\x1b[1;2B", {shifted('2')}},
      {"xterm", "\x1b[6;2~", {shifted('3')}},
      {"xterm", "\x1b[1;2D", {shifted('4')}},
      {"xterm", "\x1b[1;2E", {shifted('5')}},
      {"xterm", "\x1b[1;2C", {shifted('6')}},
      {"xterm", "\x1b[1;2H", {shifted('7')}},
      {"xterm", "\x1b[1;2A", {shifted('8')}},
      {"xterm", "\x1b[5;2~", {shifted('9')}},
      {"xterm", "\x1b[2;2~", {shifted('0')}},
      {"xterm", "\x1b[3;2~", {shifted('.')}},
      {"xterm", "\x1b[1;2P", {ext(0x54)}},  // Shift+F1 is not F1
      {"xterm", "\x1b[15;2~", {ext(0x58)}},
      // Ctrl with the motion keys.
      {"xterm", "\x1b[1;5F", {ext(0x75)}},
      {"xterm", "\x1b[6;5~", {ext(0x76)}},
      {"xterm", "\x1b[1;5H", {ext(0x77)}},
      {"xterm", "\x1b[5;5~", {ext(0x84)}},
      {"xterm", "\x1b[2;5~", {ext(0x92)}},
      {"xterm", "\x1b[3;5~", {ext(0x93)}},
      {"xterm", "\x1b[1;5D", {ext(0x73)}},
      {"xterm", "\x1b[1;5C", {ext(0x74)}},
      {"xterm", "\x1b[1;5A", {ext(0x8D)}},
      {"xterm", "\x1b[1;5B", {ext(0x91)}},
      {"xterm", "\x1b[1;6D", {ext(0x73)}},  // Ctrl+Shift: Ctrl wins
      // Alt (modifier 3, Meta 9) gives extended keys that no binding uses.
      {"xterm", "\x1b[1;3A", {ext(0x98)}},
      {"xterm", "\x1b[1;9A", {ext(0x98)}},
      {"xterm", "\x1b[3;3~", {ext(0xA3)}},
      {"xterm", "\x1b[1;3Q", {ext(0x69)}},
      {"xterm", "\x1bO2A", {shifted('8')}},  // old xterm: the modifier in SS3
      {"xterm", "\x1bO5P", {ext(0x5E)}},
      // Sequences that are no keys are dropped.
      {"xterm", "\x1b[200~ab\x1b[201~", {pasted('a'), pasted('b'), pasteEnd()}},
      {"xterm", "\x1b[?1;2c", {}},
      {"xterm", "\x1b[99~", {}},
      {"xterm", "\x1b[1;2\x1b[A", {ext(0x48)}},  // broken off by a new sequence
      // tmux and GNU screen: VT220 Home and End.
      {"screen", "\x1b[1~", {ext(0x47)}},
      {"screen", "\x1b[4~", {ext(0x4F)}},
      {"tmux", "\x1b[4;2~", {shifted('1')}},
      // rxvt: Home/End 7~/8~, $ Shift, ^ Ctrl, @ Ctrl+Shift, CSI a-d Shift arrows,
      // SS3 a-d Ctrl arrows, Esc Esc [ Alt.
      {"rxvt", "\x1b[7~", {ext(0x47)}},
      {"rxvt", "\x1b[8~", {ext(0x4F)}},
      {"rxvt", "\x1b[11~", {ext(0x3B)}},
      {"rxvt", "\x1b[12~", {ext(0x3C)}},
      {"rxvt", "\x1b[13~", {ext(0x3D)}},
      {"rxvt", "\x1b[14~", {ext(0x3E)}},
      {"rxvt", "\x1b[a", {shifted('8')}},
      {"rxvt", "\x1b[b", {shifted('2')}},
      {"rxvt", "\x1b[c", {shifted('6')}},
      {"rxvt", "\x1b[d", {shifted('4')}},
      {"rxvt", "\x1b[7$", {shifted('7')}},
      {"rxvt", "\x1b[8$", {shifted('1')}},
      {"rxvt", "\x1b[5$", {shifted('9')}},
      {"rxvt", "\x1b[6$", {shifted('3')}},
      {"rxvt", "\x1b[2$", {shifted('0')}},
      {"rxvt", "\x1b[3$", {shifted('.')}},
      {"rxvt", "\x1bOa", {ext(0x8D)}},
      {"rxvt", "\x1bOb", {ext(0x91)}},
      {"rxvt", "\x1bOc", {ext(0x74)}},
      {"rxvt", "\x1bOd", {ext(0x73)}},
      {"rxvt", "\x1b[7^", {ext(0x77)}},
      {"rxvt", "\x1b[8^", {ext(0x75)}},
      {"rxvt", "\x1b[5^", {ext(0x84)}},
      {"rxvt", "\x1b[6^", {ext(0x76)}},
      {"rxvt", "\x1b[2^", {ext(0x92)}},
      {"rxvt", "\x1b[3^", {ext(0x93)}},
      {"rxvt", "\x1b[3@", {ext(0x93)}},
      {"rxvt", "\x1b[25~", {ext(0x56)}},  // Shift+F3
      {"rxvt", "\x1b\x1b[A", {ext(0x98)}},
      {"rxvt", "\x1b\x1bOd", {ext(0x9B)}},
      // The Linux console: F1-F5 as Esc [ [ A-E, keypad 5 as Esc [ G.
      {"linux", "\x1b[[A", {ext(0x3B)}},
      {"linux", "\x1b[[B", {ext(0x3C)}},
      {"linux", "\x1b[[E", {ext(0x3F)}},
      {"linux", "\x1b[G", {ext(0x4C)}},
      // The keypad's codes: rxvt sends them for Shift with the keypad (the keypad
      // stays in numeric mode); its Enter and operators.
      {"keypad", "\x1bOq", {shifted('1')}},
      {"keypad", "\x1bOt", {shifted('4')}},
      {"keypad", "\x1bOp", {shifted('0')}},
      {"keypad", "\x1bOn", {shifted('.')}},
      {"keypad", "\x1bOu", {shifted('5')}},  // which the editor types as the digit
      {"keypad", "\x1bOM", {ch(13)}},
      {"keypad", "\x1bOk", {ch('+')}},
      // Plain bytes: Backspace, Enter, the control characters that must reach the
      // editor (Ctrl+S, Ctrl+Q, Ctrl+Z, Ctrl+V, Ctrl+\), Ctrl+@.
      {"bytes", "\x7f", {ch(8)}},
      {"bytes", "\x08", {ch(8)}},
      {"bytes", "\r", {ch(13)}},
      {"bytes", "\n", {ch(13)}},
      {"bytes", "\t", {ch(9)}},
      {"bytes", "\x1b", {ch(27)}},
      {"bytes", "\x1b\x1b", {ch(27), ch(27)}},
      {"bytes", "aZ5", {ch('a'), ch('Z'), ch('5')}},
      {"bytes", "\x13\x11\x1a\x16\x1c\x19", {ch(0x13), ch(0x11), ch(0x1A), ch(0x16), ch(0x1C), ch(0x19)}},
      {"bytes", "\x03", {breakKey()}},
      {"bytes", std::string("\0", 1), {ext(0x03)}},
      // UTF-8 characters as their code page 866 byte; others are ignored.
      {"utf8", "Привет", {ch(0x8F), ch(0xE0), ch(0xA8), ch(0xA2), ch(0xA5), ch(0xE2)}},
      {"utf8", "Ёё№", {ch(0xF0), ch(0xF1), ch(0xFC)}},
      {"utf8", "☺♥◘◙⌂", {text(0x01), text(0x03), text(0x08), text(0x0A), text(0x7F)}},
      {"utf8", "↓←♪→", {text(0x19), text(0x1B), text(0x0D), text(0x1A)}},
      {"utf8", "€é«", {missing(), missing(), missing()}},
      {"utf8", "\xFFx\xC3", {ch('x')}},
      // Alt as an Esc prefix: the PC's Alt scan codes, which no binding uses.
      {"alt", "\x1b" "a", {ext(0x1E)}},
      {"alt", "\x1bQ", {ext(0x10)}},
      {"alt", "\x1b" "1", {ext(0x78)}},
      {"alt", "\x1b\x7f", {ext(0x0E)}},
      {"alt", "\x1b\r", {ext(0x1C)}},
      {"alt", "\x1bж", {}},
      {"alt", "\x1b[", {ext(0x1A)}},
      {"alt", "\x1bO", {ext(0x18)}},
      // Keys reported by code point (CSI u, xterm's modifyOtherKeys).
      {"csi-u", "\x1b[9;2u", {ext(0x0F)}},
      {"csi-u", "\x1b[99;5u", {breakKey()}},
      {"csi-u", "\x1b[97;3u", {ext(0x1E)}},
      {"csi-u", "\x1b[97;2u", {ch('A')}},
      {"csi-u", "\x1b[27u", {ch(27)}},
      {"csi-u", "\x1b[1076u", {ch(0xA4)}},
      {"csi-u", "\x1b[27;5;121~", {ch(0x19)}},
      {"csi-u", "\x1b[8595u", {text(0x19)}},  // ↓ reported by code point is text too
      // The kitty keyboard protocol with its "disambiguate" flag: Esc, Alt and
      // Ctrl keys by code point, the keypad's keys by their own numbers (with
      // Shift the keypad character with Shift down, as the PC gives it), other
      // functional keys ignored.
      {"kitty", "\x1b[127;3u", {ext(0x0E)}},  // Alt+Backspace: undo
      {"kitty", "\x1b[121;5u", {ch(0x19)}},   // Ctrl+Y
      {"kitty", "\x1b[27;2u", {ch(27)}},
      {"kitty", "\x1b[1085;5u", {}},  // Ctrl with a Cyrillic letter types nothing
      {"kitty", "\x1b[57399u", {ch('0')}},
      {"kitty", "\x1b[57404;129u", {ch('5')}},  // NumLock's bit is no modifier
      {"kitty", "\x1b[57403;2u", {shifted('4')}},
      {"kitty", "\x1b[57409;2u", {shifted('.')}},
      {"kitty", "\x1b[57414u", {ch(13)}},
      {"kitty", "\x1b[57417u", {ext(0x4B)}},
      {"kitty", "\x1b[57417;2u", {shifted('4')}},
      {"kitty", "\x1b[57425;2u", {shifted('0')}},  // Shift+Ins and Ctrl+Ins told apart
      {"kitty", "\x1b[57425;5u", {ext(0x92)}},
      {"kitty", "\x1b[57426;5u", {ext(0x93)}},
      {"kitty", "\x1b[57427u", {ext(0x4C)}},
      {"kitty", "\x1b[57376u", {}},  // F13
      {"kitty", "\x1b[57441;2u", {}},  // a modifier key alone
      // st while keypad transmit mode is off: its editing sequences; a bare
      // CSI M with no mouse report after it is Ctrl+Del.
      {"st", "\x1b[P", {ext(0x53)}},
      {"st", "\x1b[4h", {ext(0x52)}},
      {"st", "\x1b[4l", {shifted('0')}},
      {"st", "\x1b[2J", {shifted('7')}},
      {"st", "\x1b[K", {shifted('1')}},
      {"st", "\x1b[J", {ext(0x75)}},
      {"st", "\x1b[2K", {shifted('.')}},
      {"st", "\x1b[M", {ext(0x93)}},
      {"st", "\x1b[L", {ext(0x92)}},
      {"st", "\x1b[M\x1b[A", {ext(0x93), ext(0x48)}},
      {"st", "\x1b[M\r", {ext(0x93), ch(13)}},
      {"st", "\x1b[5K", {}},
      // A terminal's answers to the start-up questions are no keys.
      {"answers", "\x1b[?1u\x1bP1$r2 q\x1b\\\x1b[?62;22cx", {ch('x')}},
      {"answers", "\x1bP0$r\x1b\\", {}},
      {"answers", "\x1b]11;rgb:0000/0000/0000\a", {}},
      {"answers", "\x1bP1$r2 q\x1b[A", {ext(0x48)}},  // broken off by a key
      // Control strings whose text does not start with a digit: xterm's version
      // (XTVERSION), a sixel image, kitty's graphics reply (an application
      // program command), a privacy message, a start of string, dtterm's title.
      {"answers", "\x1bP>|xterm(379)\x1b\\x", {ch('x')}},
      {"answers", "\x1bPq#0;2;0;0;0#0~~@@vv@@~~$-\x1b\\", {}},
      {"answers", "\x1b_Gi=31;OK\x1b\\y", {ch('y')}},
      {"answers", "\x1b_Gi=31;OK\a", {}},
      {"answers", "\x1b^private\x1b\\", {}},
      {"answers", "\x1bXany text\x1b\\", {}},
      {"answers", "\x1b]l kelmet\x1b\\", {}},
      {"answers", "\x1bPx", {}},  // begun: its text so far typed nothing
      // Esc and the letter alone, with nothing after them in time: Alt with it.
      {"alt", "\x1bP", {ext(0x19)}},
      {"alt", "\x1bX", {ext(0x2D)}},
      {"alt", "\x1b]", {ext(0x1B)}},
  };
  return table;
}

TEST(KeyDecoder, SequencesOfEveryTerminalFamily) {
  for (const Case& c : cases()) EXPECT_EQ(decode(c.bytes), c.events) << c.family << " " << ::testing::PrintToString(c.bytes);
}

TEST(KeyDecoder, SequencesSplitAcrossReadsGiveOneKey) {
  for (const Case& c : cases()) {
    if (c.bytes.size() < 2) continue;
    KeyDecoder decoder;
    for (char byte : c.bytes) decoder.feed(std::string_view(&byte, 1));
    decoder.timeout();
    EXPECT_EQ(drain(decoder), c.events) << c.family << " " << ::testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, AnUnfinishedSequenceWaitsAndGivesNothingYet) {
  KeyDecoder decoder;
  EXPECT_EQ(decoder.waitMilliseconds(), -1);
  decoder.feed("\x1b");
  EXPECT_FALSE(decoder.hasEvent());
  EXPECT_EQ(decoder.waitMilliseconds(), 25);
  decoder.feed("[1;");
  EXPECT_FALSE(decoder.hasEvent());
  EXPECT_GT(decoder.waitMilliseconds(), 25);  // a begun sequence waits longer
  decoder.feed("2A\xD0");
  EXPECT_EQ(drain(decoder), std::vector<KeyEvent>{shifted('8')});
  decoder.feed("\x9F");
  EXPECT_EQ(drain(decoder), std::vector<KeyEvent>{ch(0x8F)});
  EXPECT_EQ(decoder.waitMilliseconds(), -1);
}

TEST(KeyDecoder, EscAloneIsTheEscKeyOnlyAfterTheDelay) {
  {  // Esc, the delay passes, then a: two keys.
    KeyDecoder decoder;
    decoder.feed("\x1b");
    decoder.timeout();
    decoder.feed("a");
    EXPECT_EQ(drain(decoder), (std::vector<KeyEvent>{ch(27), ch('a')}));
  }
  {  // Esc followed quickly by a: Alt+A, which the editor ignores.
    KeyDecoder decoder;
    decoder.feed("\x1b");
    decoder.feed("a");
    EXPECT_EQ(drain(decoder), std::vector<KeyEvent>{ext(0x1E)});
  }
  {  // Esc, the delay, then an arrow: Esc and Up.
    KeyDecoder decoder;
    decoder.feed("\x1b");
    decoder.timeout();
    decoder.feed("\x1b[A");
    EXPECT_EQ(drain(decoder), (std::vector<KeyEvent>{ch(27), ext(0x48)}));
  }
  {  // Esc and an arrow in one read: Esc, then Up.
    EXPECT_EQ(decode("\x1b\x1b[A\x1b"), (std::vector<KeyEvent>{ext(0x98), ch(27)}));
  }
}

TEST(KeyDecoder, TheLinuxConsoleShiftStateAppliesToKeysWithoutModifiers) {
  using namespace modifier;
  struct {
    std::string bytes;
    int held;
    std::vector<KeyEvent> events;
  } cases[] = {
      {"\x1b[A", kShift, {shifted('8')}},
      {"\x1b[4~", kShift, {shifted('1')}},
      {"\x1b[3~", kShift, {shifted('.')}},
      {"\x1b[1~", kCtrl, {ext(0x77)}},
      {"\x1b[D", kCtrl | kShift, {ext(0x73)}},
      {"\x1b[1;5A", kShift, {ext(0x8D)}},  // the sequence's own modifiers hold
      {"\t", kShift, {ext(0x0F)}},
      {"a", kShift, {ch('a')}},  // characters come as the terminal made them
      {"\x1b[[A", kShift, {ext(0x54)}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decode(c.bytes, c.held), c.events) << ::testing::PrintToString(c.bytes);
}

// The lone-Esc wait is the user's (ESCDELAY); a begun sequence waits at least as long.
TEST(KeyDecoder, TheEscWaitFollowsTheSetting) {
  struct {
    int escWait;
    int afterEsc;
    int afterCsi;
  } cases[] = {{25, 25, 100}, {100, 100, 100}, {0, 0, 100}, {400, 400, 400}};
  for (const auto& c : cases) {
    KeyDecoder decoder(c.escWait);
    decoder.feed("\x1b");
    EXPECT_EQ(decoder.waitMilliseconds(), c.afterEsc) << c.escWait;
    decoder.feed("[");
    EXPECT_EQ(decoder.waitMilliseconds(), c.afterCsi) << c.escWait;
    decoder.feed("A");
    EXPECT_EQ(drain(decoder), std::vector<KeyEvent>{ext(0x48)});
  }
}

std::vector<KeyEvent> concat(std::vector<KeyEvent> a, const std::vector<KeyEvent>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Inside a paste nothing is a key: Esc bytes, CSI-looking text, control bytes and
// glyphs are all text; line ends are Enter and a tab is Tab; characters code page
// 866 lacks are left out and reported once, at the paste's end.
TEST(BracketedPaste, EverythingInsideIsText) {
  struct {
    const char* name;
    std::string bytes;
    std::vector<KeyEvent> events;
  } cases[] = {
      {"line ends", "\x1b[200~a\r\nb\rc\nd\x1b[201~",
       {pasted('a'), pasted(13), pasted('b'), pasted(13), pasted('c'), pasted(13), pasted('d'), pasteEnd()}},
      {"tab", "\x1b[200~\tx\x1b[201~", {pasted(9), pasted('x'), pasteEnd()}},
      {"esc and csi-looking text", "\x1b[200~\x1b[A\x1b\x1b[201~x",
       concat(pastedText("\x1b[A\x1b"), {pasteEnd(), ch('x')})},
      {"an almost end marker", "\x1b[200~\x1b[201x\x1b[201~", concat(pastedText("\x1b[201x"), {pasteEnd()})},
      {"control bytes", "\x1b[200~\x19\x03\x08\x7f\x1b[201~", concat(pastedText("\x19\x03\x08\x7f"), {pasteEnd()})},
      {"glyphs", "\x1b[200~↓♪☺\x1b[201~", {pastedGlyph(0x19), pastedGlyph(0x0D), pastedGlyph(0x01), pasteEnd()}},
      {"missing characters", "\x1b[200~a€b«\x1b[201~", {pasted('a'), pasted('b'), pasteEnd(true)}},
      {"character zero types as F5", std::string("\x1b[200~\0\x1b[201~", 13),
       {[] { KeyEvent e = ext(0x3F); e.pasted = true; return e; }(), pasteEnd()}},
      {"cyrillic", "\x1b[200~Жж\x1b[201~", {pasted(0x86), pasted(0xA6), pasteEnd()}},
      {"keys after it", "\x1b[200~a\x1b[201~\x1b[A\r", {pasted('a'), pasteEnd(), ext(0x48), ch(13)}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode(c.bytes), c.events) << c.name;
    // The same bytes in reads of every size, the split falling anywhere.
    for (std::size_t size : {1u, 2u, 3u, 5u}) {
      KeyDecoder decoder;
      for (std::size_t at = 0; at < c.bytes.size(); at += size)
        decoder.feed(std::string_view(c.bytes).substr(at, size));
      decoder.timeout();
      EXPECT_EQ(drain(decoder), c.events) << c.name << " in reads of " << size;
    }
  }
}

TEST(BracketedPaste, ACrLfSplitAcrossReadsIsOneLineEnd) {
  KeyDecoder decoder;
  decoder.feed("\x1b[200~a\r");
  EXPECT_EQ(drain(decoder), std::vector<KeyEvent>{pasted('a')});
  decoder.feed("\nb\x1b[201~");
  EXPECT_EQ(drain(decoder), (std::vector<KeyEvent>{pasted(13), pasted('b'), pasteEnd()}));
}

// A paste whose end marker never comes ends when nothing more arrives in time
// (or the input ends, which the console reports the same way), so that the keys
// after it are keys again.
TEST(BracketedPaste, AnUnterminatedPasteEndsAtTheTimeout) {
  KeyDecoder decoder;
  decoder.feed("\x1b[200~ab\x1b[20");
  EXPECT_TRUE(decoder.pasting());
  EXPECT_EQ(drain(decoder), (std::vector<KeyEvent>{pasted('a'), pasted('b')}));
  EXPECT_GT(decoder.waitMilliseconds(), 0);  // it waits, but not for ever
  decoder.timeout();
  EXPECT_FALSE(decoder.pasting());
  EXPECT_EQ(drain(decoder), concat(pastedText("\x1b[20"), {pasteEnd()}));
  decoder.feed("\x1b[A\x1b");
  decoder.timeout();
  EXPECT_EQ(drain(decoder), (std::vector<KeyEvent>{ext(0x48), ch(27)}));
  EXPECT_EQ(decoder.waitMilliseconds(), -1);
}

KeyEvent mouse(MouseAction action, int button, int modifiers, int column, int row) {
  KeyEvent e;
  e.kind = InputKind::mouse;
  e.mouse = MouseReport{action, static_cast<std::uint8_t>(button), static_cast<std::uint8_t>(modifiers), column, row};
  return e;
}

// SGR mouse reports (modes 1000, 1002, 1006): Esc [ < button ; column ; row M/m.
TEST(MouseReports, SgrReportsDecodeAndMalformedOnesAreDropped) {
  using enum MouseAction;
  using namespace modifier;
  struct {
    const char* name;
    std::string bytes;
    std::vector<KeyEvent> events;
  } cases[] = {
      {"left press", "\x1b[<0;5;3M", {mouse(press, 0, 0, 5, 3)}},
      {"left release", "\x1b[<0;5;3m", {mouse(release, 0, 0, 5, 3)}},
      {"middle press", "\x1b[<1;1;1M", {mouse(press, 1, 0, 1, 1)}},
      {"right press", "\x1b[<2;80;25M", {mouse(press, 2, 0, 80, 25)}},
      {"left drag", "\x1b[<32;6;3M", {mouse(drag, 0, 0, 6, 3)}},
      {"wheel up", "\x1b[<64;10;10M", {mouse(wheelUp, 0, 0, 10, 10)}},
      {"wheel down", "\x1b[<65;10;10M", {mouse(wheelDown, 0, 0, 10, 10)}},
      {"shift", "\x1b[<4;2;2M", {mouse(press, 0, kShift, 2, 2)}},
      {"alt", "\x1b[<8;2;2M", {mouse(press, 0, kAlt, 2, 2)}},
      {"ctrl drag", "\x1b[<48;2;2M", {mouse(drag, 0, kCtrl, 2, 2)}},
      {"beyond 223 columns", "\x1b[<0;300;240M", {mouse(press, 0, 0, 300, 240)}},
      {"two in one read", "\x1b[<0;1;2M\x1b[<0;1;2m", {mouse(press, 0, 0, 1, 2), mouse(release, 0, 0, 1, 2)}},
      {"then a key", "\x1b[<0;1;2Mx", {mouse(press, 0, 0, 1, 2), ch('x')}},
      // Ignored, never typed.
      {"motion without a button", "\x1b[<35;4;4M", {}},
      {"horizontal wheel", "\x1b[<66;4;4M", {}},
      {"extra button", "\x1b[<128;4;4M", {}},
      {"too few numbers", "\x1b[<0;4M", {}},
      {"too many numbers", "\x1b[<0;4;4;4M", {}},
      {"column 0", "\x1b[<0;0;4M", {}},
      {"wrong final", "\x1b[<0;4;4x", {}},
      {"broken off by a key", "\x1b[<0;4\x1b[A", {ext(0x48)}},
      {"cut off", "\x1b[<0;4;", {}},
      {"x10 report", "\x1b[M !!", {}},
      {"x10 report with high bytes", "\x1b[M\xe0\xff\xff" "a", {ch('a')}},
      {"x10 cut off", "\x1b[M ", {}},
      {"urxvt report", "\x1b[32;5;5M", {}},
      {"negative numbers", "\x1b[<0;-5;-5Ma", {ch('a')}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode(c.bytes), c.events) << c.name;
    KeyDecoder decoder;
    for (char byte : c.bytes) decoder.feed(std::string_view(&byte, 1));
    decoder.timeout();
    EXPECT_EQ(drain(decoder), c.events) << c.name << " byte by byte";
  }
}

// A malformed or overlong control sequence is swallowed whole up to its final
// byte, however long it is and however many reads bring it; nothing of it is
// typed, and the keys after it come through.
TEST(KeyDecoder, OverlongAndMalformedSequencesTypeNothing) {
  struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"a mouse report with 10000 digits", "\x1b[<0;" + std::string(10000, '7') + ";5M"},
      {"5000 parameters", "\x1b[" + [] {
         std::string p;
         for (int i = 0; i < 5000; ++i) p += "1;";
         return p;
       }() + "1~"},
      {"intermediates and parameters mixed", "\x1b[1;2 3$4!5x"},
      {"an SS3 with 5000 digits", "\x1bO" + std::string(5000, '5') + "A"},
      {"a long answer", "\x1bP1$r" + std::string(9000, 'q') + "\x1b\\"},
      {"a sixel image", "\x1bP0;1;0q\"1;1;600;400#0;2;0;0;0" + std::string(9000, '~') + "\x1b\\"},
      {"a long graphics reply", "\x1b_G" + std::string(9000, 'A') + "\a"},
  };
  for (const auto& c : cases) {
    const std::string bytes = c.bytes + "ab\x1b[A";
    const std::vector<KeyEvent> expected{ch('a'), ch('b'), ext(0x48)};
    EXPECT_EQ(decode(bytes), expected) << c.name;
    // As a terminal delivers it: reads of 4096 bytes, and byte by byte.
    for (std::size_t chunk : {std::size_t{4096}, std::size_t{1}}) {
      KeyDecoder decoder;
      std::vector<KeyEvent> got;
      for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        decoder.feed(std::string_view(bytes).substr(at, chunk));
        for (const KeyEvent& e : drain(decoder)) got.push_back(e);
      }
      decoder.timeout();
      for (const KeyEvent& e : drain(decoder)) got.push_back(e);
      EXPECT_EQ(got, expected) << c.name << " in reads of " << chunk;
    }
  }
  // Cut off by the end of the input: what came is dropped, the next key counts.
  KeyDecoder decoder;
  decoder.feed("\x1b[<0;" + std::string(100, '1'));
  EXPECT_GT(decoder.waitMilliseconds(), 0);
  decoder.timeout();
  decoder.feed("z");
  EXPECT_EQ(drain(decoder), std::vector<KeyEvent>{ch('z')});
}

}  // namespace
}  // namespace kelmet
