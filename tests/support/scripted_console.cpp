// The scripted console's implementation.
#include "tests/support/scripted_console.h"

#include <string>

#include "kelmet/platform/key_decoder.h"
#include "kelmet/platform/terminal_console.h"

namespace kelmet::testing {

void ScriptedConsole::press(KeyCode key) {
  if (key < 0x100) {
    input.push_back({static_cast<std::uint8_t>(key), 0, 0});
  } else if (key < 0x200) {
    input.push_back({static_cast<std::uint8_t>(key & 0xFF), 0x01, 0});
  } else {
    input.push_back({0, 0, 0});
    input.push_back({static_cast<std::uint8_t>(key >> 8), 0, 0});
  }
}

void ScriptedConsole::press(std::initializer_list<KeyCode> keys) {
  for (KeyCode key : keys) press(key);
}

void ScriptedConsole::type(std::string_view text) {
  for (char c : text) input.push_back({static_cast<std::uint8_t>(c), 0, 0});
}

void ScriptedConsole::hangup(int signal) { input.push_back({0, 0, signal}); }

void ScriptedConsole::terminal(std::string_view bytes) {
  KeyDecoder decoder;
  decoder.feed(bytes);
  decoder.timeout();
  while (decoder.hasEvent()) appendConsoleBytes(decoder.takeEvent(), input);
}

void ScriptedConsole::paste(std::string_view utf8) {
  terminal("\x1b[200~" + std::string(utf8) + "\x1b[201~");
}

std::string ScriptedConsole::rowText(int row) const {
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column)
    text.push_back(static_cast<char>(at(column, row).character));
  return text;
}

void ScriptedConsole::copyRect(int left, int top, int right, int bottom, const ScreenCell* source) {
  ++copies;
  copiedRows.clear();
  for (int row = top; row <= bottom; ++row) {
    copiedRows.push_back(row);
    for (int column = left; column <= right; ++column) {
      display[(row - 1) * kScreenColumns + (column - 1)] = *source++;
    }
  }
}

void ScriptedConsole::placeCursor(int column, int row) {
  cursorColumn = column;
  cursorRow = row;
}

void ScriptedConsole::setCursorShape(int firstLine, int lastLine) {
  shapeFirst = firstLine;
  shapeLast = lastLine;
}

ConsoleByte ScriptedConsole::readByte() {
  if (input.empty()) throw ScriptExhausted{};
  ConsoleByte b = input.front();
  input.pop_front();
  return b;
}

void ScriptedConsole::tone(int, int) { ++tones; }

void ScriptedConsole::writeError(std::string_view text) { errors.append(text); }

void ScriptedConsole::endProgram(int status) { throw ProgramEnded{status}; }

}  // namespace kelmet::testing
