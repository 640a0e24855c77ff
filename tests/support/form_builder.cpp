// Form building and reading for tests.
#include "tests/support/form_builder.h"

#include <sstream>

#include "kelmet/document/editor_state.h"

namespace kelmet::testing {

void buildForm(EditorState& state, const std::vector<FormLine>& lines, int chunkCells) {
  createStore(state);
  state.lineCount = 1;
  state.charCount = 0;
  bool first = true;
  for (const FormLine& line : lines) {
    if (!first) {
      // Next line: take the spare as its head.
      LineChunk* head = state.spareChunk;
      state.spareChunk = nullptr;
      state.currentLineHead->nextLine = head;
      head->prevLine = state.currentLineHead;
      head->nextLine = nullptr;
      head->prevChunk = nullptr;
      state.currentLineHead = head;
      state.currentChunk = head;
      newSpareChunk(state);
      ++state.lineCount;
      state.charCount += 2;
    }
    first = false;
    for (std::size_t i = 0; i < line.text.size(); ++i) {
      const std::uint8_t attribute =
          i < line.attrs.size() ? static_cast<std::uint8_t>(line.attrs[i] - '0') : 0;
      if (chunkCells < kChunkCapacity && state.currentChunk->count == chunkCells) {
        LineChunk* fresh = state.spareChunk;
        state.spareChunk = nullptr;
        fresh->prevChunk = state.currentChunk;
        fresh->nextChunk = nullptr;
        state.currentChunk->nextChunk = fresh;
        state.currentChunk = fresh;
        newSpareChunk(state);
      }
      appendCell(state, static_cast<std::uint8_t>(line.text[i]), attribute);
      ++state.charCount;
    }
    endSlot(state.currentChunk) = line.endOfLine;
  }
  state.currentLineHead->nextLine = nullptr;
  state.currentLineHead = state.firstLineHead;
  state.currentChunk = state.firstLineHead;
  state.topLineHead = state.firstLineHead;
  state.cursorLine = 1;
  state.cursorColumn = 0;
  state.cursorRow = 2;
  state.topLine = 1;
  state.leftColumn = 0;
}

std::vector<FormLine> readForm(const EditorState& state) {
  std::vector<FormLine> lines;
  for (LineChunk* head = state.firstLineHead; head != nullptr; head = head->nextLine) {
    FormLine line;
    LineChunk* last = head;
    for (LineChunk* chunk = head; chunk != nullptr; chunk = chunk->nextChunk) {
      for (int i = 0; i < chunk->count; ++i) {
        line.text.push_back(static_cast<char>(chunk->chars[i]));
        line.attrs.push_back(static_cast<char>('0' + chunk->attrs[i]));
      }
      last = chunk;
    }
    line.endOfLine = endSlot(last);
    lines.push_back(line);
  }
  return lines;
}

void PrintTo(const FormLine& line, std::ostream* out) {
  *out << '"' << line.text << "\" [" << line.attrs << "] eol " << int(line.endOfLine);
}

std::string describe(const std::vector<FormLine>& lines) {
  std::ostringstream out;
  for (const FormLine& line : lines)
    out << '"' << line.text << "\" [" << line.attrs << "] eol " << int(line.endOfLine) << '\n';
  return out.str();
}

}  // namespace kelmet::testing
