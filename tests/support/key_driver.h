// A small editor for the command tests: a form built in a fresh state with a
// scripted console, and keys run as the main loop runs them (the product's
// beginKey, which also records the cursor for the next key). A plain class:
// tests make one where they need it, fixtures derive from it. Also reads the cut
// buffer back in text order.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kelmet/commands/selection.h"
#include "kelmet/document/cursor.h"
#include "kelmet/document/editor_state.h"
#include "kelmet/shell/editor.h"
#include "tests/support/form_builder.h"
#include "tests/support/scripted_console.h"

#include "tests/support/invariants.h"

namespace kelmet::testing {

using Command = void (*)(EditorState&);

// One (attribute, character) pair of the cut buffer.
struct CutPair {
  int attribute;
  int character;
  friend bool operator==(const CutPair&, const CutPair&) = default;
};
inline void PrintTo(const CutPair& pair, std::ostream* out) {
  *out << "(" << pair.attribute << ",'" << static_cast<char>(pair.character ? pair.character : '0') << "')";
}

// Cells of a text as pairs of one attribute; a line break pair from an attribute.
inline std::vector<CutPair> cellPairs(const std::string& text, const std::string& attrs) {
  std::vector<CutPair> pairs;
  for (std::size_t i = 0; i < text.size(); ++i)
    pairs.push_back({attrs.empty() ? 0 : attrs[i] - '0', static_cast<unsigned char>(text[i])});
  return pairs;
}
inline CutPair lineBreakPair(int endOfLine) { return {endOfLine + 0x10, 0}; }
inline std::vector<CutPair> operator+(std::vector<CutPair> a, const std::vector<CutPair>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
inline std::vector<CutPair> operator+(std::vector<CutPair> a, CutPair b) {
  a.push_back(b);
  return a;
}

// The lines with every omitted attribute string written out as zeros, as readForm gives them.
inline std::vector<FormLine> filled(std::vector<FormLine> lines) {
  for (FormLine& line : lines)
    if (line.attrs.empty()) line.attrs.assign(line.text.size(), '0');
  return lines;
}

class Editor {
 public:
  void build(const std::vector<FormLine>& lines, bool layout = false, int chunkCells = 35) {
    state.session.console = &console;
    buildForm(state, lines, chunkCells);
    state.document.insertMode = true;
    state.document.layoutMode = layout;
    normalised = checkInvariants(state);
  }

  // Cursor at (line, column) with a window that shows it (top line `top`).
  void at(LineNumber line, TextColumn column, LineNumber top = 1) { placeCursorAt(state, line, column, top); }

  void select(FormPosition start, FormPosition end) {
    state.document.selStart = start;
    state.document.selEnd = end;
  }

  // The top of a main-loop iteration: the product's beginKey.
  void beginKey() { kelmet::beginKey(state); }

  // One key: the loop's bookkeeping, then the command (selecting for Shift motions).
  void key(Command command, bool selecting = false) {
    beginKey();
    state.document.selecting = selecting;
    command(state);
    check();
  }

  // The store whole after a key; its runs normalised unless the form was built
  // with runs a loaded file may hold but an edit never makes.
  void check() { EXPECT_TRUE(checkInvariants(state, normalised)); }

  std::vector<CutPair> cutBuffer() const {
    std::vector<CutPair> reversed;
    for (ClipBlock* block = state.document.cutBufferHead; block != nullptr; block = block->older) {
      const int used = block == state.document.cutBufferHead ? state.document.cutBufferFill : kClipBlockBytes;
      for (int byte = used - 2; byte >= 0; byte -= 2) reversed.push_back({block->pairs[byte], block->pairs[byte + 1]});
    }
    return {reversed.rbegin(), reversed.rend()};
  }
  int cutBlocks() const {
    int blocks = 0;
    for (ClipBlock* block = state.document.cutBufferHead; block != nullptr; block = block->older) ++blocks;
    return blocks;
  }

  using Pos = std::pair<LineNumber, TextColumn>;
  Pos cursor() const { return {state.document.cursorLine, state.document.cursorColumn}; }
  Pos selStart() const { return {state.document.selStart.line, state.document.selStart.column}; }
  Pos selEnd() const { return {state.document.selEnd.line, state.document.selEnd.column}; }

  EditorState state;
  ScriptedConsole console;
  bool normalised = true;
};

}  // namespace kelmet::testing
