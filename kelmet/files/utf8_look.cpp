// The UTF-8 look of a loaded text: a tally of its bytes above 127 over the
// cells of every line.
#include "kelmet/files/utf8_look.h"

#include "kelmet/document/editor_state.h"
#include "kelmet/document/line_chunk.h"

namespace kelmet {

void Utf8Tally::start(std::uint8_t byte) {
  low_ = 0x80;
  highest_ = 0xBF;
  length_ = 1;
  if (byte >= 0xC2 && byte <= 0xDF) {
    due_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    due_ = 2;
    if (byte == 0xE0) low_ = 0xA0;      // no overlong forms
    if (byte == 0xED) highest_ = 0x9F;  // no surrogates
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    due_ = 3;
    if (byte == 0xF0) low_ = 0x90;
    if (byte == 0xF4) highest_ = 0x8F;  // nothing past U+10FFFF
  } else {
    due_ = 0;  // a continuation byte out of place, or a byte UTF-8 never uses
  }
}

void Utf8Tally::feed(std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) {
    if (byte < 0x80) {
      due_ = 0;
      continue;
    }
    ++high_;
    if (due_ > 0 && byte >= low_ && byte <= highest_) {
      ++length_;
      low_ = 0x80;
      highest_ = 0xBF;
      if (--due_ == 0) inSequences_ += length_;
      continue;
    }
    start(byte);
  }
}

bool textLooksLikeUtf8(const EditorState& state) {
  Utf8Tally tally;
  LineChunk* head = state.firstLineHead;
  for (std::int32_t line = 1; head != nullptr && line <= state.lineCount; ++line, head = head->nextLine) {
    for (const LineChunk* chunk = head; chunk != nullptr; chunk = chunk->nextChunk)
      tally.feed({chunk->chars, static_cast<std::size_t>(chunk->count)});
    tally.endLine();
  }
  return tally.mostlyUtf8();
}

}  // namespace kelmet
