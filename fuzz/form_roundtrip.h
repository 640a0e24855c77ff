// The round trip the fuzz target runs on every input, also run over the kept
// regression inputs by the files test suite: split the input into a text file and
// an attribute file, load them, check the store, save, compare the bytes, reload,
// compare the forms. Self-contained (no test framework), header only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kelmet/document/editor_state.h"
#include "kelmet/files/form_files.h"
#include "kelmet/files/open_form.h"

namespace kelmet::fuzzing {

// One line of the form as the checks compare it: text and attrs run in parallel, one byte per
// cell, and attrs holds the raw values 0 to 3, not digits. The defaulted comparison covers all
// three members, so a reloaded form that differs only in an end-of-line attribute still counts as
// different.
struct Cells {
  std::string text;
  std::string attrs;
  std::uint8_t endOfLine = 0;
  bool operator==(const Cells&) const = default;
};

inline bool writeWhole(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // The file is closed even after a short write, and the close counts too, because buffered bytes
  // may only fail when they are flushed here.
  return std::fclose(file) == 0 && ok;
}

inline std::string readWhole(const std::string& path) {
  std::string bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  // A marker instead of an empty string, so that a file that was not written is not taken for an
  // empty one.
  if (file == nullptr) return "<missing>";
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
  std::fclose(file);
  return bytes;
}

// The store's structure as a loader must leave it; the form line by line into lines.
inline std::string checkLoadedStore(const EditorState& state, std::vector<Cells>& lines) {
  lines.clear();
  const LineChunk* previous = nullptr;
  std::int64_t chars = 0;
  for (const LineChunk* head = state.document.firstLineHead; head != nullptr; head = head->nextLine) {
    if (head->prevLine != previous) return "broken prevLine at line " + std::to_string(lines.size() + 1);
    Cells line;
    const LineChunk* last = head;
    for (const LineChunk* chunk = head; chunk != nullptr; chunk = chunk->nextChunk) {
      if (chunk != head && chunk->prevChunk != last) return "broken prevChunk";
      if (chunk->count < 0 || chunk->count > kChunkCapacity) return "chunk count out of range";
      // Only a line's last chunk may be partly filled; every chunk before it must hold
      // kChunkCapacity cells.
      if (chunk->nextChunk != nullptr && chunk->count != kChunkCapacity) return "loaded chunk not full";
      for (int i = 0; i < chunk->count; ++i) {
        if (chunk->attrs[i] > 3) return "attribute above 3";
        line.text.push_back(static_cast<char>(chunk->chars[i]));
        line.attrs.push_back(static_cast<char>(chunk->attrs[i]));
      }
      last = chunk;
    }
    // The end-of-line attribute sits in the slot just after the last cell. In a full chunk that is
    // index kChunkCapacity, so attrs needs one slot more than the capacity; the range check on
    // count above keeps this read in bounds.
    line.endOfLine = last->attrs[last->count];
    if (line.endOfLine > 3) return "end-of-line attribute above 3";
    // Each line after the first adds 2 for the CR LF before it: lines "ab" and "c" give 2 + (1 +
    // 2) = 5.
    chars += static_cast<std::int64_t>(line.text.size()) + (lines.empty() ? 0 : 2);
    lines.push_back(line);
    previous = head;
  }
  if (static_cast<std::int64_t>(lines.size()) != state.document.lineCount) return "lineCount differs from the lines";
  if (chars != state.document.charCount) return "charCount differs from the cells";
  if (state.document.spareChunk == nullptr || state.document.spareChunk->count != 0) return "no clean spare chunk";
  return "";
}

// The attribute file a correct writer makes of these lines.
inline std::string encodeAttributes(const std::vector<Cells>& lines) {
  std::string bytes;
  for (const Cells& line : lines) {
    for (std::size_t i = 0; i < line.attrs.size();) {
      // A run's length has the six bits above the two attribute bits, so it stops at 63. 70 cells
      // of attribute 1 become 63 << 2 | 1 = 253, then 7 << 2 | 1 = 29.
      std::size_t run = 1;
      while (run < 63 && i + run < line.attrs.size() && line.attrs[i + run] == line.attrs[i]) ++run;
      bytes.push_back(static_cast<char>(run << 2 | static_cast<unsigned char>(line.attrs[i])));
      i += run;
    }
    // A run length of zero marks the end of the line, since cell runs are at least 1 long.
    bytes.push_back(static_cast<char>(line.endOfLine));
  }
  return bytes;
}

// The lines of a text file split at CR LF only.
inline std::vector<std::string> splitText(const std::string& text) {
  // Starting with one line makes an empty text one empty line, and a text ending in CR LF gets an
  // empty last line. A lone CR or LF stays in its line as a character.
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      lines.emplace_back();
      ++i;
    } else {
      lines.back().push_back(text[i]);
    }
  }
  return lines;
}

inline bool loadInto(EditorState& state, const std::string& textPath, const std::string& attributePath) {
  state.session.textFileName = textPath;
  state.session.attributeFileName = attributePath;
  FormOpening form = openForm(textPath, attributePath);
  if (!form || form.isNew) return false;
  // The store must exist before loadForm fills it.
  createStore(state);
  return loadForm(state, form);
}

// Empty when the round trip holds; otherwise what went wrong. dir is a folder of
// the caller's for the four files.
inline std::string checkRoundTrip(const std::uint8_t* data, std::size_t size, const std::string& dir) {
  std::size_t split = size;
  // The first two bytes, low byte first, choose the text's length. The modulus gives 0 to size -
  // 2, exactly the bytes left after them: with size 10 and a value of 12, 12 % 9 = 3, so 3 bytes
  // of text and 5 of attributes. Inputs under 2 bytes skip this, as size 1 would divide by zero,
  // and become all text.
  if (size >= 2) split = (static_cast<std::size_t>(data[0]) | static_cast<std::size_t>(data[1]) << 8) % (size - 1);
  const std::size_t skip = size >= 2 ? 2 : 0;
  const std::string text(reinterpret_cast<const char*>(data) + skip, split > size - skip ? size - skip : split);
  const std::string attributes(reinterpret_cast<const char*>(data) + skip + text.size(), size - skip - text.size());

  const std::string textPath = dir + "/in.txt";
  const std::string attributePath = dir + "/in.kmt";
  if (!writeWhole(textPath, text) || !writeWhole(attributePath, attributes)) return "cannot write the input files";

  EditorState state;
  if (!loadInto(state, textPath, attributePath)) return "openFormText refused the input";
  std::vector<Cells> lines;
  std::string problem = checkLoadedStore(state, lines);
  if (!problem.empty()) return "after loading: " + problem;
  const std::vector<std::string> expected = splitText(text);
  if (expected.size() != lines.size()) return "line count differs from the CR LF pairs";
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].text != expected[i]) return "line " + std::to_string(i + 1) + " differs from the text";

  // Set by hand, so that finding it cleared afterwards shows that saveForm did it.
  state.document.modified = true;
  const std::string outText = dir + "/out.txt";
  const std::string outAttributes = dir + "/out.kmt";
  if (!saveForm(state, outText, outAttributes)) return "saveForm failed";
  if (state.document.modified) return "saved form still modified";
  if (readWhole(outText) != text) return "saved text differs from the input text";
  // The comparison is with an encoding of the loaded cells, not with the input's attribute bytes,
  // which are arbitrary and need not be in the form a writer produces.
  if (readWhole(outAttributes) != encodeAttributes(lines)) return "saved attributes are not the loaded ones";

  EditorState again;
  if (!loadInto(again, outText, outAttributes)) return "openFormText refused the saved form";
  std::vector<Cells> reloaded;
  problem = checkLoadedStore(again, reloaded);
  if (!problem.empty()) return "after reloading: " + problem;
  if (reloaded != lines) return "the reloaded form differs";
  return "";
}

}  // namespace kelmet::fuzzing
