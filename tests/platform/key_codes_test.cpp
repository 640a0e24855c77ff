// The key codes of kelmet/io/key_code.h tied to the bytes terminals send: every
// sequence of the table, through the terminal backend's key decoder and readKey,
// gives exactly its code, and every code the header defines has its row, so the
// scan codes of the decoder's tables and the header's codes cannot part.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kelmet/document/editor_state.h"
#include "kelmet/io/key_code.h"
#include "kelmet/io/keyboard.h"
#include "tests/support/scripted_console.h"

namespace kelmet::testing {
namespace {

struct CodeRow {
  const char* name;
  KeyCode code;
  std::vector<std::string> sequences;  // what xterm, rxvt, st, the Linux console or kitty send
};

#define CODE(name, ...) CodeRow{#name, keys::name, {__VA_ARGS__}}

const CodeRow kCodes[] = {
    CODE(kBackspace, "\x7f", "\x08"),
    CODE(kTab, "\t"),
    CODE(kEnter, "\r"),
    CODE(kCtrlY, "\x19"),
    CODE(kEsc, "\x1b"),
    CODE(kShiftDel, "\x1b[3;2~", "\x1b[3$", "\x1b[2K"),
    CODE(kShiftIns, "\x1b[2;2~", "\x1b[4l"),
    CODE(kShiftEnd, "\x1b[1;2F", "\x1b[8$", "\x1b[K"),
    CODE(kShiftDown, "\x1b[1;2B", "\x1b[b"),
    CODE(kShiftPgDn, "\x1b[6;2~", "\x1b[6$"),
    CODE(kShiftLeft, "\x1b[1;2D", "\x1b[d"),
    CODE(kShiftRight, "\x1b[1;2C", "\x1b[c"),
    CODE(kShiftHome, "\x1b[1;2H", "\x1b[7$", "\x1b[2J"),
    CODE(kShiftUp, "\x1b[1;2A", "\x1b[a"),
    CODE(kShiftPgUp, "\x1b[5;2~", "\x1b[5$"),
    CODE(kAltBackspace, "\x1b\x7f", "\x1b\x08"),
    CODE(kShiftTab, "\x1b[Z"),
    CODE(kF1, "\x1bOP", "\x1b[11~", "\x1b[[A"),
    CODE(kF2, "\x1bOQ", "\x1b[12~", "\x1b[[B"),
    CODE(kF3, "\x1bOR", "\x1b[13~", "\x1b[[C"),
    CODE(kF4, "\x1bOS", "\x1b[14~", "\x1b[[D"),
    CODE(kF5, "\x1b[15~", "\x1b[[E"),
    CODE(kF6, "\x1b[17~"),
    CODE(kF7, "\x1b[18~"),
    CODE(kF8, "\x1b[19~"),
    CODE(kF9, "\x1b[20~"),
    CODE(kF10, "\x1b[21~"),
    CODE(kHome, "\x1bOH", "\x1b[H", "\x1b[1~", "\x1b[7~"),
    CODE(kUp, "\x1bOA", "\x1b[A"),
    CODE(kPgUp, "\x1b[5~"),
    CODE(kLeft, "\x1bOD", "\x1b[D"),
    CODE(kRight, "\x1bOC", "\x1b[C"),
    CODE(kEnd, "\x1bOF", "\x1b[F", "\x1b[4~", "\x1b[8~"),
    CODE(kDown, "\x1bOB", "\x1b[B"),
    CODE(kPgDn, "\x1b[6~"),
    CODE(kIns, "\x1b[2~", "\x1b[4h"),
    CODE(kDel, "\x1b[3~", "\x1b[P"),
    CODE(kCtrlEnd, "\x1b[1;5F", "\x1b[8^", "\x1b[J"),
    CODE(kCtrlPgDn, "\x1b[6;5~", "\x1b[6^"),
    CODE(kCtrlHome, "\x1b[1;5H", "\x1b[7^"),
    CODE(kCtrlPgUp, "\x1b[5;5~", "\x1b[5^"),
    CODE(kCtrlIns, "\x1b[2;5~", "\x1b[2^", "\x1b[L"),
    CODE(kCtrlDel, "\x1b[3;5~", "\x1b[3^", "\x1b[M"),
    // Not keys: the end of an (empty) paste, a mouse report.
    CODE(kNone, "\x1b[200~\x1b[201~"),
    CODE(kMouse, "\x1b[<0;5;3M"),
};

// A resize comes as an event of the console, not as bytes.
const char* const kEventCodes[] = {"kResize"};

std::string printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    char hex[8];
    std::snprintf(hex, sizeof hex, c < 0x20 || c >= 0x7F ? "\\x%02x" : "%c", c);
    out += hex;
  }
  return out;
}

// The first code readKey gives for the bytes.
KeyCode readCode(const std::string& bytes) {
  ScriptedConsole console;
  EditorState state;
  state.session.console = &console;
  console.terminal(bytes);
  return readKey(state, true);
}

TEST(KeyCodes, EverySequenceGivesItsCode) {
  for (const CodeRow& row : kCodes) {
    ASSERT_FALSE(row.sequences.empty()) << row.name;
    for (const std::string& bytes : row.sequences)
      EXPECT_EQ(readCode(bytes), row.code) << row.name << " from " << printable(bytes);
  }
  ScriptedConsole console;
  EditorState state;
  state.session.console = &console;
  ConsoleEvent resize;
  resize.kind = EventKind::resize;
  console.input.push_back(resize);
  EXPECT_EQ(readKey(state, true), keys::kResize);
}

TEST(KeyCodes, EveryCodeOfTheHeaderHasItsRow) {
  std::ifstream in(KELMET_SOURCE_DIR "/kelmet/io/key_code.h");
  std::stringstream text;
  text << in.rdbuf();
  const std::string header = text.str();
  std::set<std::string> tied(std::begin(kEventCodes), std::end(kEventCodes));
  for (const CodeRow& row : kCodes) tied.insert(row.name);
  const std::regex definition(R"(inline constexpr KeyCode (k\w+) =)");
  int defined = 0;
  for (auto it = std::sregex_iterator(header.begin(), header.end(), definition); it != std::sregex_iterator(); ++it) {
    ++defined;
    EXPECT_TRUE(tied.count((*it)[1].str())) << (*it)[1].str() << " has no sequences here";
  }
  EXPECT_GT(defined, 0) << "no codes read from key_code.h";
}

}  // namespace
}  // namespace kelmet::testing
