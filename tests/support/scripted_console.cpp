// The scripted console's implementation.
#include "tests/support/scripted_console.h"

#include <string>

#include "kelmet/platform/key_decoder.h"
#include "kelmet/platform/terminal_console.h"

namespace kelmet::testing {

// Turns keys, text and terminal bytes into console events at the back of one queue, which
// readEvent empties from the front. What the editor sends out is kept in plain fields: the last
// frame, the cursor shape, a count of tones and the error text. Running out of events and ending
// the program both leave the editor by an exception.
void ScriptedConsole::press(KeyCode key) {
  // For example, 0x161 is 'a' (0x61) with Shift, while 0x4B00 is the extended key with scan code
  // 0x4B.
  if (key < 0x200)
    input.push_back(characterEvent(static_cast<std::uint8_t>(key & 0xFF), key >= 0x100));
  else
    input.push_back(extendedKeyEvent(static_cast<std::uint8_t>(key >> 8)));
}

void ScriptedConsole::press(std::initializer_list<KeyCode> keys) {
  for (KeyCode key : keys) press(key);
}

void ScriptedConsole::type(std::string_view text) {
  for (char c : text) input.push_back(characterEvent(static_cast<std::uint8_t>(c)));
}

void ScriptedConsole::hangup(int signal) { input.push_back(hangUpEvent(signal)); }

void ScriptedConsole::terminal(std::string_view bytes) {
  // The decoder lasts for this call only, so a sequence split over two calls is not joined.
  KeyDecoder decoder;
  decoder.feed(bytes);
  decoder.timeout();
  while (decoder.hasEvent()) input.push_back(consoleEventOf(decoder.takeEvent()));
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

void ScriptedConsole::showFrame(const Frame& frame) {
  ++frames;
  rowsRedrawn = frame.rowsRedrawn;
  display = frame.image;
  cursorColumn = frame.cursorColumn;
  cursorRow = frame.cursorRow;
}

void ScriptedConsole::setCursorShape(int firstLine, int lastLine) {
  shapeFirst = firstLine;
  shapeLast = lastLine;
}

ConsoleEvent ScriptedConsole::readEvent() {
  // Throwing gets a test out of a loop that would otherwise wait for a key forever.
  if (input.empty()) throw ScriptExhausted{};
  const ConsoleEvent event = input.front();
  input.pop_front();
  return event;
}

void ScriptedConsole::tone(int, int) { ++tones; }

void ScriptedConsole::writeError(std::string_view text) { errors.append(text); }

void ScriptedConsole::endProgram(int status) { throw ProgramEnded{status}; }

}  // namespace kelmet::testing
