// Reading plain text as a form's lines and building them (see text_form.h).
#include "kelmet/tasks/text_form.h"

#include <cstdio>

#include "kelmet/document/editor_state.h"
#include "kelmet/document/line_chunk.h"
#include "kelmet/platform/cp866.h"

namespace kelmet {

namespace {

constexpr char kFieldMark = '_';
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string codePoint(long character) {
  char text[24];
  std::snprintf(text, sizeof text, "U+%04lX", character);
  return text;
}

// Whether a character may be shown as itself in a message for the terminal:
// not a C1 control (which a terminal may act on), nor one of the invisible
// spaces, joiners and direction marks, nor a tag or a non-character.
bool showable(long character) {
  return !(character >= 0x80 && character <= 0x9F) && !(character >= 0x2000 && character <= 0x206F) &&
         !(character >= 0xFE00 && character <= 0xFE0F) && character != 0xFEFF &&
         !(character >= 0xFFF0 && character <= 0xFFFF) && character < 0xE0000;
}

// What is wrong with a character the form cannot hold, or "" when it can.
std::string refusalOf(long character) {
  if (character < 0) return "the text is not valid UTF-8 here";
  if (character < 0x20 || character == 0x7F)
    return "the control character " + codePoint(character) + " has no glyph in a form";
  if (unicodeToCp866(static_cast<char32_t>(character)) < 0) {
    std::string glyph;
    if (showable(character)) {
      glyph = " \"";
      appendUtf8(glyph, static_cast<char32_t>(character));
      glyph += "\"";
    }
    return codePoint(character) + glyph + " is not in code page 866";
  }
  return "";
}

// Appends one line to the store: the runs of two or more "_" as fields of
// spaces, everything else as label, every run that another kind follows bounded
// (the closed line end counts as a label run).
void appendLine(EditorState& state, std::string& bytes) {
  std::string kinds(bytes.size(), static_cast<char>(kHeaderBit));
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t end = i;
    while (end < bytes.size() && bytes[end] == kFieldMark) ++end;
    if (end - i >= 2) {
      bytes.replace(i, end - i, end - i, ' ');
      kinds.replace(i, end - i, end - i, '\0');
    }
    i = end > i ? end : i + 1;
  }
  std::uint8_t runKind = kClosedLineEnd;  // the run walked, from the line's end backwards
  std::uint8_t after = kClosedLineEnd;    // the kind that follows it
  for (std::size_t i = bytes.size(); i-- > 0;) {
    const auto kind = static_cast<std::uint8_t>(kinds[i]);
    if (kind != runKind) {
      after = runKind;
      runKind = kind;
    }
    kinds[i] = static_cast<char>(after != kind ? kind | kBoundedBit : kind);
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    appendCell(state, static_cast<std::uint8_t>(bytes[i]), CellAttribute{static_cast<std::uint8_t>(kinds[i])});
    ++state.document.charCount;
  }
  setEndOfLine(state, kClosedLineEnd);
}

}  // namespace

bool readTextForm(EditorState& state, std::string_view text, std::string& error) {
  createStore(state);
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  std::string bytes;
  std::size_t lineNumber = 1;
  std::size_t column = 1;
  bool lineOpen = true;  // false right after a line end, before anything of the next
  bool anyLine = false;
  // Whether `more` bytes of the form still fit in the counters.
  auto fits = [&](std::size_t more) {
    if (static_cast<std::int64_t>(state.document.charCount) + static_cast<std::int64_t>(more) <= state.document.counterLimit)
      return true;
    error = "too large for the editor (more than " + std::to_string(state.document.counterLimit) + " bytes)";
    return false;
  };
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\n' || (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      i += text[i] == '\r' ? 2 : 1;
      if (anyLine && !fits(2)) return false;
      if (anyLine) startNextLine(state);
      if (!fits(bytes.size())) return false;
      appendLine(state, bytes);
      bytes.clear();
      anyLine = true;
      ++lineNumber;
      column = 1;
      lineOpen = false;
      continue;
    }
    lineOpen = true;
    std::size_t length = 1;
    const long character = decodeUtf8(text, i, length);
    if (const std::string why = refusalOf(character); !why.empty()) {
      error = "line " + std::to_string(lineNumber) + ", column " + std::to_string(column) + ": " + why;
      return false;
    }
    bytes.push_back(static_cast<char>(unicodeToCp866(static_cast<char32_t>(character))));
    i += length;
    ++column;
  }
  // The last line needs no line end; a form always has one line at least.
  if (lineOpen || !anyLine) {
    if (anyLine && !fits(2)) return false;
    if (anyLine) startNextLine(state);
    if (!fits(bytes.size())) return false;
    appendLine(state, bytes);
  }
  state.document.lastLineHead = state.document.currentLineHead;
  return true;
}

}  // namespace kelmet
