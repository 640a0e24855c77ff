// Every key as five real terminals sent it (tests/platform/measured_terminal_keys.txt,
// measured with the modes the editor turns on) decodes to the key the PC keyboard
// would have given, except where a terminal itself sends the same bytes for two
// keys, which the table below names.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kelmet/platform/key_decoder.h"

namespace kelmet {
namespace {

// The extended form: character 0 and the key in the scan code, as the PC keyboard reports keys
// without a character. ext(0x48) is Up.
KeyEvent ext(int scanCode) { return KeyEvent{0, static_cast<std::uint8_t>(scanCode), 0}; }
KeyEvent ch(int c) { return KeyEvent{static_cast<std::uint8_t>(c), 0, 0}; }
// The last field given here is the shift flag. It is what tells shift+Left, expected as a '4' with
// Shift, from a plain typed '4'.
KeyEvent shifted(char c) { return KeyEvent{static_cast<std::uint8_t>(c), 0, 1}; }

// Keyed by the names in the table's first column. A row whose name is absent here is skipped by
// the test without a failure, so a newly measured key needs an entry before it is checked at all.
const std::map<std::string, KeyEvent>& expectedKeys() {
  static const std::map<std::string, KeyEvent> keys = {
      {"Left", ext(0x4B)}, {"Right", ext(0x4D)}, {"Up", ext(0x48)}, {"Down", ext(0x50)},
      {"Home", ext(0x47)}, {"End", ext(0x4F)}, {"Prior", ext(0x49)}, {"Next", ext(0x51)},
      {"Insert", ext(0x52)}, {"Delete", ext(0x53)},
      {"shift+Left", shifted('4')}, {"shift+Right", shifted('6')}, {"shift+Up", shifted('8')},
      {"shift+Down", shifted('2')}, {"shift+Home", shifted('7')}, {"shift+End", shifted('1')},
      {"shift+Prior", shifted('9')}, {"shift+Next", shifted('3')}, {"shift+Delete", shifted('.')},
      {"ctrl+Left", ext(0x73)}, {"ctrl+Right", ext(0x74)}, {"ctrl+Home", ext(0x77)}, {"ctrl+End", ext(0x75)},
      {"ctrl+Prior", ext(0x84)}, {"ctrl+Next", ext(0x76)}, {"ctrl+Insert", ext(0x92)},
      {"ctrl+Delete", ext(0x93)},
      {"shift+KP_Left", shifted('4')}, {"shift+KP_Right", shifted('6')}, {"shift+KP_Up", shifted('8')},
      {"shift+KP_Down", shifted('2')}, {"shift+KP_Home", shifted('7')}, {"shift+KP_End", shifted('1')},
      {"shift+KP_Prior", shifted('9')}, {"shift+KP_Next", shifted('3')}, {"shift+KP_Insert", shifted('0')},
      {"shift+KP_Delete", shifted('.')},
      {"KP_Left", ext(0x4B)}, {"KP_Home", ext(0x47)}, {"KP_Insert", ext(0x52)}, {"KP_Delete", ext(0x53)},
      {"ctrl+KP_Insert", ext(0x92)},
      {"Tab", ch(9)}, {"shift+Tab", ext(0x0F)}, {"Return", ch(13)}, {"BackSpace", ch(8)},
      {"alt+BackSpace", ext(0x0E)}, {"Escape", ch(27)}, {"ctrl+y", ch(0x19)},
      {"ctrl+c", KeyEvent{3, 0, 0, true}},
      {"F1", ext(0x3B)}, {"F2", ext(0x3C)}, {"F3", ext(0x3D)}, {"F4", ext(0x3E)}, {"F5", ext(0x3F)},
      {"F6", ext(0x40)}, {"F7", ext(0x41)}, {"F8", ext(0x42)}, {"F9", ext(0x43)}, {"F10", ext(0x44)},
      {"F11", ext(0x85)}, {"F12", ext(0x86)},
  };
  return keys;
}

// Where the terminal's bytes are those of another key.
const std::map<std::pair<std::string, std::string>, KeyEvent>& terminalsOwnWay() {
  // Keyed by terminal, then key. An entry here wins over expectedKeys(), but is reached only for a
  // key that expectedKeys() lists too.
  static const std::map<std::pair<std::string, std::string>, KeyEvent> ownWay = {
      // st sends Shift with the keypad's arrows as the arrows, Ctrl+Home as Home.
      {{"st", "shift+KP_Left"}, ext(0x4B)}, {{"st", "shift+KP_Right"}, ext(0x4D)},
      {{"st", "shift+KP_Up"}, ext(0x48)}, {{"st", "shift+KP_Down"}, ext(0x50)},
      {{"st", "ctrl+Home"}, ext(0x47)},
      // xterm without "Meta sends Escape" sets the eighth bit: ÿ, which code page 866 lacks.
      {{"xterm", "alt+BackSpace"}, [] {
         KeyEvent e;
         e.kind = InputKind::missingCharacter;
         return e;
       }()},
  };
  return ownWay;
}

// Turns a table cell into raw bytes: each \x with two hex digits becomes one byte, the rest is
// copied as it stands. The seven characters \x1b[A thus become three bytes: 0x1B, '[' and 'A'.
std::string unescape(const std::string& cell) {
  std::string bytes;
  for (std::size_t i = 0; i < cell.size(); ++i) {
    if (cell[i] == '\\' && i + 3 < cell.size() && cell[i + 1] == 'x') {
      bytes += static_cast<char>(std::stoi(cell.substr(i + 2, 2), nullptr, 16));
      // With the loop's own step this passes all four characters of the escape.
      i += 3;
    } else {
      bytes += cell[i];
    }
  }
  return bytes;
}

// Splits a row at '|' and trims spaces around each cell. A blank cell stays as an empty string, so
// that later cells keep their column: "F1 | | x" gives "F1", "" and "x".
std::vector<std::string> cells(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream stream(line);
  for (std::string cell; std::getline(stream, cell, '|');) {
    const std::size_t first = cell.find_first_not_of(' ');
    const std::size_t last = cell.find_last_not_of(' ');
    // The test for npos comes first because a cell of spaces alone has no first or last character
    // to cut between.
    out.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
  }
  return out;
}

TEST(MeasuredTerminals, EveryKeyDecodesAsThePcKeyboardGivesIt) {
  std::ifstream file(KELMET_SOURCE_DIR "/tests/platform/measured_terminal_keys.txt");
  ASSERT_TRUE(file) << "the measured table is missing";
  std::vector<std::string> terminals;
  int checked = 0;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> row = cells(line);
    // The first row that is neither empty nor a comment is the heading. Its first cell stands over
    // the key names and is left out, so terminals[t] belongs to row[t + 1] below.
    if (terminals.empty()) {
      terminals.assign(row.begin() + 1, row.end());
      continue;
    }
    const std::string& key = row[0];
    const auto expected = expectedKeys().find(key);
    if (expected == expectedKeys().end()) continue;  // Shift+Ins: the terminal's paste
    // A row may have fewer cells than the heading; the second condition stops at its end.
    for (std::size_t t = 0; t < terminals.size() && t + 1 < row.size(); ++t) {
      if (row[t + 1].empty()) continue;
      // A fresh decoder for each cell, so that an unfinished sequence or a mode from one terminal
      // can't affect the next.
      KeyDecoder decoder;
      decoder.setKittyKeyboard(terminals[t] == "kitty");
      decoder.feed(unescape(row[t + 1]));
      // A lone 0x1B may be Esc or the start of a longer sequence; the timeout settles it, since no
      // more bytes follow.
      decoder.timeout();
      std::vector<KeyEvent> got;
      while (decoder.hasEvent()) got.push_back(decoder.takeEvent());
      const auto own = terminalsOwnWay().find({terminals[t], key});
      const KeyEvent want = own != terminalsOwnWay().end() ? own->second : expected->second;
      // Comparing the whole list also catches bytes that decode to no event, or to the right key
      // followed by stray ones.
      EXPECT_EQ(got, std::vector<KeyEvent>{want}) << terminals[t] << " " << key << " " << row[t + 1];
      ++checked;
    }
  }
  EXPECT_GT(checked, 250);  // the table was read, not skipped
}

}  // namespace
}  // namespace kelmet
