// Reading plain text as a form's lines and building them (see text_form.h).
#include "kelmet/tasks/text_form.h"

#include <utf8proc.h>

#include <cstdio>

#include "kelmet/document/editor_state.h"
#include "kelmet/document/line_chunk.h"
#include "kelmet/platform/cp866.h"
#include "kelmet/tasks/table_text.h"
#include "kelmet/tasks/text_characters.h"
#include "kelmet/tasks/text_position.h"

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
// only a visible one, not a control (a C1 control a terminal may act on), a
// format character (the direction marks), a space or separator other than the
// plain space, a combining mark (which would join the quote before it), an
// unassigned code or one for private use.
bool showable(long character) {
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(character))) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return false;
    case UTF8PROC_CATEGORY_ZS:
      return character == ' ';
    default:
      return true;
  }
}

// What is wrong with a character the form cannot hold, or "" when it can.
std::string refusalOf(long character) {
  if (character < 0x20 || character == 0x7F)
    return "the control character " + codePoint(character) + " has no glyph in a form";
  if (unicodeToCp866(static_cast<char32_t>(character)) < 0) return characterName(character) + " is not in code page 866";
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

// The form built line by line from the composed text, piece after piece.
class TextFormBuilder {
 public:
  TextFormBuilder(EditorState& state, TextReading& reading) : state_(state), reading_(reading) {}

  // False when the form would pass the counters (the reading ends there).
  bool feed(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
      if (text[i] == '\n' || (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
        i += text[i] == '\r' ? 2 : 1;
        if (!endLine()) return false;
        lineOpen_ = false;
        continue;
      }
      lineOpen_ = true;
      std::size_t length = 1;
      const long character = decodeUtf8(text, i, length);
      i += length;
      take(character);
    }
    return true;
  }

  // The last line needs no line end; a form always has one line at least.
  bool finish() {
    if ((lineOpen_ || !anyLine_) && !endLine()) return false;
    state_.document.lastLineHead = state_.document.currentLineHead;
    return reading_.faultCount == 0;
  }

 private:
  void take(long character) {
    if (reading_.approximate)
      if (const std::string_view plain = plainCounterpart(static_cast<char32_t>(character)); !plain.empty()) {
        noteApproximation(character, plain);
        bytes_ += plain;
        ++column_;
        return;
      }
    if (const std::string why = refusalOf(character); !why.empty()) {
      fault(why);
      bytes_.push_back('?');  // in its place, so that the columns after it stay right
    } else {
      bytes_.push_back(static_cast<char>(unicodeToCp866(static_cast<char32_t>(character))));
    }
    ++column_;
  }

  void noteApproximation(long character, std::string_view plain) {
    for (TextReading::Approximation& seen : reading_.approximations)
      if (seen.character == static_cast<char32_t>(character)) {
        ++seen.times;
        return;
      }
    reading_.approximations.push_back({static_cast<char32_t>(character), plain, line_, column_, 1});
  }

  void fault(const std::string& why) {
    if (reading_.faultCount++ < kTextFaultsListed)
      reading_.faults.push_back("line " + std::to_string(line_) + ", column " + std::to_string(column_) + ": " + why);
  }

  // Whether `more` bytes of the form still fit in the counters.
  bool fits(std::size_t more) {
    if (static_cast<std::int64_t>(state_.document.charCount) + static_cast<std::int64_t>(more) <= state_.document.counterLimit)
      return true;
    ++reading_.faultCount;
    reading_.faults.push_back("too large for the editor (more than " + std::to_string(state_.document.counterLimit) + " bytes)");
    return false;
  }

  bool endLine() {
    if (anyLine_ && !fits(2)) return false;
    if (anyLine_) startNextLine(state_);
    if (!fits(bytes_.size())) return false;
    appendLine(state_, bytes_);
    bytes_.clear();
    anyLine_ = true;
    ++line_;
    column_ = 1;
    return true;
  }

  EditorState& state_;
  TextReading& reading_;
  std::string bytes_;  // of the line being read
  std::size_t line_ = 1;
  std::size_t column_ = 1;
  bool lineOpen_ = true;  // false right after a line end, before anything of the next
  bool anyLine_ = false;
};

// Where the text is not UTF-8 (npos when it is).
std::size_t firstNotUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    if (static_cast<unsigned char>(text[i]) >= 0x80 && decodeUtf8(text, i, length) < 0) return i;
    i += length;
  }
  return std::string_view::npos;
}

}  // namespace

std::string characterName(long character) {
  std::string name = codePoint(character);
  if (showable(character)) {
    name += " \"";
    appendUtf8(name, static_cast<char32_t>(character));
    name += "\"";
  }
  return name;
}

bool readTextForm(EditorState& state, std::string_view text, TextReading& reading) {
  createStore(state);
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  if (const std::size_t bad = firstNotUtf8(text); bad != std::string_view::npos) {
    ++reading.faultCount;
    reading.faults.push_back(textPosition(text, bad) + "the text is not valid UTF-8 here" + conversionAdvice(text));
    return false;
  }
  TextFormBuilder builder(state, reading);
  bool fits = true;
  forEachComposedPiece(text, [&](std::string_view piece) { return fits = builder.feed(piece); });
  return fits && builder.finish();
}

}  // namespace kelmet
