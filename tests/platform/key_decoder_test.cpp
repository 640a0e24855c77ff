// The key decoder: the byte sequences of each terminal family and the DOS key
// events they must give; sequences split across reads; Esc and its delay; Alt;
// UTF-8; the Linux console's shift state.
#include "kelmet/platform/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace kelmet {

void PrintTo(const KeyEvent& e, std::ostream* os) {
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
      {"xterm", "\x1b[200~ab\x1b[201~", {ch('a'), ch('b')}},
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
      // The application keypad.
      {"keypad", "\x1bOq", {ch('1')}},
      {"keypad", "\x1bOn", {ch('.')}},
      {"keypad", "\x1bOM", {ch(13)}},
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
      {"utf8", "☺♥◘◙⌂", {ch(0x01), ch(0x03), ch(0x08), ch(0x0A), ch(0x7F)}},
      {"utf8", "€é", {}},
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
      {"csi-u", "\x1b[57399u", {}},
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

}  // namespace
}  // namespace kelmet
