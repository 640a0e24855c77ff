// The check the editing fuzz target runs on every input, also run over the kept
// inputs in fuzz/edit_regressions by the commands test suite. The input is a form
// and a key sequence:
//   byte 0        bit 0: start in layout mode, bit 1: overwrite mode
//   bytes 1-2     length of the text file (little endian, taken modulo what is left)
//   bytes 3-4     length of the attribute file (likewise)
//   then the text file, the attribute file, and one key per remaining byte
//   (kKeyTable below, or the byte typed as a character).
// The form is loaded, the keys run through the main loop's frame and the key map
// (the search and exit prompts read their keys from the same sequence; Esc when
// it has run out; none once the form has grown past kLargestEditedForm cells),
// the store is checked after every key, then every step is
// undone (the saved bytes must be those loaded, the form unmodified) and redone
// (the bytes must be those before the undoing). Self-contained, header only.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/form_roundtrip.h"
#include "kelmet/commands/motion.h"
#include "kelmet/document/cursor.h"
#include "kelmet/document/editor_state.h"
#include "kelmet/document/view_positions.h"
#include "kelmet/document/history.h"
#include "kelmet/io/key_code.h"
#include "kelmet/io/keyboard.h"
#include "kelmet/platform/console.h"
#include "kelmet/shell/editor.h"
#include "kelmet/shell/key_map.h"

namespace kelmet::fuzzing {

// Every key of the editor and its prompts but F2 (a save would move the point
// the undoing must come back to) and Ctrl+C, most of them twice as likely as a
// typed character.
inline constexpr KeyCode kKeyTable[] = {
    keys::kBackspace, keys::kTab,       keys::kEnter,     keys::kCtrlY,     keys::kEsc,       keys::kShiftDel,
    keys::kShiftIns,  keys::kShiftEnd,  keys::kShiftDown, keys::kShiftPgDn, keys::kShiftLeft, keys::kShiftRight,
    keys::kShiftHome, keys::kShiftUp,   keys::kShiftPgUp, keys::kShiftTab,  keys::kF3,        keys::kF4,
    keys::kF5,        keys::kF6,        keys::kF7,        keys::kF8,        keys::kF9,        keys::kHome,
    keys::kUp,        keys::kPgUp,      keys::kLeft,      keys::kRight,     keys::kEnd,       keys::kDown,
    keys::kPgDn,      keys::kIns,       keys::kDel,       keys::kCtrlEnd,   keys::kCtrlPgDn,  keys::kCtrlHome,
    keys::kCtrlPgUp,  keys::kCtrlIns,   keys::kCtrlDel,   keys::kAltBackspace,
};

// Ends a run when the program would end (Esc on an unmodified form, F9 in the
// exit prompt).
struct RunEnded {};

// The keys stop once the form holds more cells than this (room for a line past
// 65535 columns): pastes padded out to a far column can triple a form with
// every few keys, and an input of a few hundred keys would then spend seconds
// on one giant line and trip the fuzzer's timeout, which says nothing more
// about the edits.
inline constexpr std::int64_t kLargestEditedForm = std::int64_t{1} << 17;

// Plays the keys as console events; Esc once they have run out, which closes
// any prompt.
class KeyConsole : public Console {
 public:
  explicit KeyConsole(std::vector<KeyCode> keys) : keys_(std::move(keys)) {}
  bool exhausted() const { return next_ >= keys_.size(); }
  void showFrame(const Frame&) override {}
  void setCursorShape(int, int) override {}
  void tone(int, int) override {}
  void writeError(std::string_view) override {}
  [[noreturn]] void endProgram(int) override { throw RunEnded{}; }
  ConsoleEvent readEvent() override {
    if (next_ >= keys_.size()) {
      if (++overrun_ > 1000) throw RunEnded{};  // a prompt that never closes
      return characterEvent(0x1B);
    }
    const KeyCode key = keys_[next_++];
    if (key < 0x200) return characterEvent(static_cast<std::uint8_t>(key & 0xFF), key >= 0x100);
    return extendedKeyEvent(static_cast<std::uint8_t>(key >> 8));
  }

 private:
  std::vector<KeyCode> keys_;
  std::size_t next_ = 0;
  int overrun_ = 0;
};

// The form's two files as a save would write them.
inline std::string formBytes(const EditorState& state) {
  std::vector<Cells> lines;
  std::string text;
  for (const LineChunk* head = state.document.firstLineHead; head != nullptr; head = head->nextLine) {
    Cells line;
    const LineChunk* last = head;
    for (const LineChunk* chunk = head; chunk != nullptr; chunk = chunk->nextChunk) {
      line.text.append(reinterpret_cast<const char*>(chunk->chars), chunk->count);
      line.attrs.append(reinterpret_cast<const char*>(chunk->attrs), chunk->count);
      last = chunk;
    }
    line.endOfLine = last->attrs[last->count];
    if (!lines.empty()) text += "\r\n";
    text += line.text;
    lines.push_back(line);
  }
  return text + '\0' + encodeAttributes(lines);
}

// The store's structure after any edit; empty when it holds. A chunk linked in
// two places shows as a broken back link or as a walk longer than any store of
// these counts can be.
inline std::string checkEditedStore(const EditorState& state) {
  const std::int64_t chunkBound = 2 * (static_cast<std::int64_t>(state.document.lineCount) + state.document.charCount) + 16;
  std::int64_t chunks = 0;
  const LineChunk* previous = nullptr;
  const LineChunk* cursorHead = nullptr;
  const LineNumber topLine = topLineFor(state.document.cursorLine, state.view.cursorRow);
  std::int64_t chars = 0;
  std::int32_t lines = 0;
  for (const LineChunk* head = state.document.firstLineHead; head != nullptr; head = head->nextLine) {
    ++lines;
    if (head->prevLine != previous) return "broken prevLine at line " + std::to_string(lines);
    if (lines == topLine && head != state.view.topLineHead) return "topLineHead is not the window's top line";
    if (lines == state.document.cursorLine) cursorHead = head;
    const LineChunk* last = head;
    for (const LineChunk* chunk = head; chunk != nullptr; chunk = chunk->nextChunk) {
      if (++chunks > chunkBound) return "more chunks than the counts allow, line " + std::to_string(lines);
      if (chunk == state.document.spareChunk) return "the spare chunk is linked in, line " + std::to_string(lines);
      if (chunk != head && chunk->prevChunk != last) return "broken prevChunk, line " + std::to_string(lines);
      if (chunk->count < 0 || chunk->count > kChunkCapacity) return "chunk count out of range";
      chars += chunk->count;
      last = chunk;
    }
    if (head->nextLine == nullptr && state.document.lastLineHead != nullptr && state.document.lastLineHead != head)
      return "lastLineHead is not the last line";
    chars += lines > 1 ? 2 : 0;
    previous = head;
  }
  if (lines != state.document.lineCount) return "lineCount differs from the lines";
  if (chars != state.document.charCount) return "charCount differs from the cells";
  if (state.view.cursorRow < 2 || state.view.cursorRow > 24 || topLine < 1) return "cursor row out of the window";
  if (cursorHead == nullptr) return "cursor line past the form";
  if (state.document.spareChunk == nullptr || state.document.spareChunk->count != 0) return "no clean spare chunk";
  if (before(state.document.selEnd, state.document.selStart)) return "selection marks out of order";
  return "";
}

inline std::vector<KeyCode> keysOf(const std::uint8_t* data, std::size_t size) {
  std::vector<KeyCode> keys;
  for (std::size_t i = 0; i < size; ++i) {
    const std::size_t slot = data[i];
    // Bytes 0-79: the table (each key twice); the rest are typed characters.
    keys.push_back(slot < 2 * std::size(kKeyTable) ? kKeyTable[slot % std::size(kKeyTable)] : KeyCode(data[i]));
  }
  return keys;
}

// Empty when the check holds; otherwise what went wrong. dir is a folder of the
// caller's for the two form files.
inline std::string checkEditing(const std::uint8_t* data, std::size_t size, const std::string& dir) {
  if (size < 5) return "";
  auto take = [&](std::size_t& at, std::size_t lengthAt) {
    const std::size_t left = size - at;
    const std::size_t wanted = static_cast<std::size_t>(data[lengthAt]) | static_cast<std::size_t>(data[lengthAt + 1]) << 8;
    const std::size_t length = left == 0 ? 0 : wanted % (left + 1);
    const std::string bytes(reinterpret_cast<const char*>(data) + at, length);
    at += length;
    return bytes;
  };
  std::size_t at = 5;
  const std::string text = take(at, 1);
  const std::string attributes = take(at, 3);
  const std::string textPath = dir + "/edit.txt";
  const std::string attributePath = dir + "/edit.kmt";
  if (!writeWhole(textPath, text) || !writeWhole(attributePath, attributes)) return "cannot write the input files";

  KeyConsole console(keysOf(data + at, size - at));
  EditorState state;
  state.session.console = &console;
  if (!loadInto(state, textPath, attributePath)) return "";  // refused forms are the loader's business
  state.document.insertMode = (data[0] & 2) == 0;
  state.document.layoutMode = (data[0] & 1) != 0;
  state.view.topLineHead = state.document.firstLineHead;
  if (!state.document.layoutMode && hasHeaderBit(state.document.firstLineHead->attrs[0])) {
    locateCursor(state);
    nextField(state, true);
  }
  const std::string loaded = formBytes(state);
  std::string problem;
  int key = 0;
  try {
    while (!console.exhausted() && state.document.charCount <= kLargestEditedForm) {
      drawFrame(state);
      const KeyCode code = readKey(state);
      dispatchKey(state, code);
      ++key;
      problem = checkEditedStore(state);
      if (!problem.empty()) return "after key " + std::to_string(key) + ": " + problem;
    }
  } catch (const RunEnded&) {
  }
  const std::string edited = formBytes(state);
  const bool editedModified = state.document.modified;

  int undone = 0;
  while (undoStep(state)) {
    ++undone;
    problem = checkEditedStore(state);
    if (!problem.empty()) return "after undo " + std::to_string(undone) + ": " + problem;
  }
  if (formBytes(state) != loaded) return "undoing everything did not give the loaded form back";
  if (state.document.modified) return "the form is modified after undoing everything";
  for (int i = 0; i < undone; ++i) {
    if (!redoStep(state)) return "a step could not be redone";
    problem = checkEditedStore(state);
    if (!problem.empty()) return "after redo " + std::to_string(i + 1) + ": " + problem;
  }
  if (formBytes(state) != edited) return "redoing everything did not give the edited form back";
  if (state.document.modified != editedModified) return "modified differs after redoing everything";
  return "";
}

}  // namespace kelmet::fuzzing
