// Reading plain text as a form's lines and writing them (see text_form.h): the
// text in blocks, cut into pieces that compose on their own, each piece checked
// as UTF-8 and composed (unless it holds only characters that composing leaves
// alone), its characters turned into cells, and each line written as it ends.
#include "kelmet/tasks/text_form.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kelmet/files/block_writer.h"
#include "kelmet/files/form_format.h"
#include "kelmet/document/line_chunk.h"
#include "kelmet/platform/cp866.h"
#include "kelmet/tasks/table_text.h"
#include "kelmet/tasks/text_characters.h"
#include "kelmet/tasks/text_position.h"

namespace kelmet {

namespace {

constexpr char kFieldMark = '_';
constexpr std::size_t kBlockBytes = 1 << 20;
constexpr std::size_t kPieceBytes = 1 << 16;

// The attributes of a line made from text: a label that a field follows, a
// label at the closed end, a field (which a label or the closed end follows).
constexpr std::uint8_t kLabelBeforeField = kHeaderBit | kBoundedBit;
constexpr std::uint8_t kLastLabel = kHeaderBit;
constexpr std::uint8_t kField = kBoundedBit;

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

// Writes one line: the runs of two or more "_" as fields of spaces, everything
// else as label, every run that another kind follows bounded (the closed line
// end counts as a label run).
void writeLine(std::string& bytes, bool first, BlockWriter& text, BlockWriter& attributes) {
  RunWriter runs(attributes);
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t field = bytes.find("__", at);
    if (field == std::string::npos) {
      runs.repeat(kLastLabel, bytes.size() - at);
      break;
    }
    runs.repeat(kLabelBeforeField, field - at);
    std::size_t end = field + 2;
    while (end < bytes.size() && bytes[end] == kFieldMark) ++end;
    bytes.replace(field, end - field, end - field, ' ');
    runs.repeat(kField, end - field);
    at = end;
  }
  runs.endLine(kClosedLineEnd);
  if (!first) {
    text.put(0x0D);
    text.put(0x0A);
  }
  text.putBlock(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Where the run of printable ASCII (0x20 to 0x7E) from `from` ends: eight bytes
// at a time while none is above 0x7E, below 0x20 or 0x7F.
std::size_t printableEnd(std::string_view text, std::size_t from) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  std::size_t i = from;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    const std::uint64_t below = (word - kOnes * 0x20) & ~word;  // a byte below 0x20 (or above 0x7F)
    const std::uint64_t del = word ^ (kOnes * 0x7F);
    const std::uint64_t isDel = (del - kOnes) & ~del;  // a byte of 0x7F
    if (((below | isDel | word) & kHighs) != 0) break;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x20 && static_cast<unsigned char>(text[i]) < 0x7F)
    ++i;
  return i;
}

// The form built line by line from the composed text, piece after piece.
class TextFormBuilder {
 public:
  TextFormBuilder(TextReading& reading, std::int64_t counterLimit, BlockWriter* text, BlockWriter* attributes)
      : reading_(reading), counterLimit_(counterLimit), text_(text), attributes_(attributes) {}

  // False when the form would pass the counters (the reading ends there).
  bool feed(std::string_view text) {
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte == '\n' || (byte == '\r' && i + 1 < n && text[i + 1] == '\n')) {
        i += byte == '\r' ? 2 : 1;
        if (!endLine()) return false;
        lineOpen_ = false;
        continue;
      }
      lineOpen_ = true;
      if (byte >= 0x20 && byte < 0x7F) {
        // A run of printable ASCII: the same bytes in code page 866.
        const std::size_t end = printableEnd(text, i + 1);
        bytes_.append(text.data() + i, end - i);
        column_ += end - i;
        i = end;
        continue;
      }
      if ((byte == 0xD0 || byte == 0xD1) && i + 1 < n) {
        // The Russian letters (the pieces are valid UTF-8).
        const auto second = static_cast<unsigned char>(text[i + 1]);
        const int cell = byte == 0xD0 ? (second >= 0x90 ? 0x80 + (second - 0x90) : second == 0x81 ? 0xF0 : -1)
                                      : (second <= 0x8F ? 0xE0 + (second - 0x80) : second == 0x91 ? 0xF1 : -1);
        if (cell >= 0) {
          bytes_.push_back(static_cast<char>(cell));
          ++column_;
          i += 2;
          continue;
        }
      }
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
    const int byte = character < 0x20 || character == 0x7F ? -1 : unicodeToCp866(static_cast<char32_t>(character));
    if (byte < 0) {
      fault(refusalOf(character));
      bytes_.push_back('?');  // in its place, so that the columns after it stay right
    } else {
      bytes_.push_back(static_cast<char>(byte));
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
    if (formBytes_ + static_cast<std::int64_t>(more) <= counterLimit_) {
      formBytes_ += static_cast<std::int64_t>(more);
      return true;
    }
    ++reading_.faultCount;
    reading_.faults.push_back("too large for the editor (more than " + std::to_string(counterLimit_) + " bytes)");
    return false;
  }

  bool endLine() {
    if (anyLine_ && !fits(2)) return false;
    if (!fits(bytes_.size())) return false;
    if (text_ != nullptr) writeLine(bytes_, !anyLine_, *text_, *attributes_);
    bytes_.clear();
    anyLine_ = true;
    ++line_;
    column_ = 1;
    return true;
  }

  TextReading& reading_;
  const std::int64_t counterLimit_;
  BlockWriter* text_;
  BlockWriter* attributes_;
  std::string bytes_;  // of the line being read
  std::int64_t formBytes_ = 0;
  std::size_t line_ = 1;
  std::size_t column_ = 1;
  bool lineOpen_ = true;  // false right after a line end, before anything of the next
  bool anyLine_ = false;
};

// The text in blocks, from the source: the bytes not yet taken in `buffer` from
// `at` on.
class TextBlocks {
 public:
  TextBlocks(TextSource& source, TextReading& reading) : source_(source), reading_(reading) {}

  // At least `bytes` bytes from at (or all there are); false when the source failed.
  bool want(std::size_t bytes) {
    while (!ended_ && buffer_.size() - at_ < bytes) {
      if (at_ > kBlockBytes && at_ > buffer_.size() / 2) {
        buffer_.erase(0, at_);
        at_ = 0;
      }
      const std::size_t had = buffer_.size();
      buffer_.resize(had + kBlockBytes);
      const long got = source_.read(buffer_.data() + had, kBlockBytes);
      buffer_.resize(had + static_cast<std::size_t>(got > 0 ? got : 0));
      if (got < 0) {
        reading_.unread = true;
        return false;
      }
      if (got == 0) ended_ = true;
    }
    return true;
  }

  std::string_view rest() const { return std::string_view(buffer_).substr(at_); }
  bool ended() const { return ended_; }
  void take(std::size_t bytes) { at_ += bytes; }

 private:
  TextSource& source_;
  TextReading& reading_;
  std::string buffer_;
  std::size_t at_ = 0;
  bool ended_ = false;
};

// The one fault of a text that is not UTF-8 at byte `bad` (counted after the
// byte order mark): its place and the advice, from the whole text read again
// (or from what `place` and `guess` saw of it on the way, when it cannot be).
void notUtf8(TextSource& source, bool again, std::int64_t bad, TextPlace& place, CodePageGuess& guess,
             TextReading& reading) {
  if (again && source.rewind()) {
    place = TextPlace();
    guess = CodePageGuess();
    TextReading ignored;
    TextBlocks blocks(source, ignored);
    std::int64_t offset = 0;
    bool first = true;
    while (blocks.want(kBlockBytes) && !blocks.rest().empty()) {
      std::string_view bytes = blocks.rest();
      blocks.take(bytes.size());
      if (first && startsWithMark(bytes)) bytes.remove_prefix(kByteOrderMark.size());
      first = false;
      if (offset < bad) place.feed(bytes.substr(0, static_cast<std::size_t>(std::min<std::int64_t>(bad - offset, static_cast<std::int64_t>(bytes.size())))));
      guess.feed(bytes);
      offset += static_cast<std::int64_t>(bytes.size());
    }
  }
  reading.faults.clear();
  reading.approximations.clear();
  reading.faultCount = 1;
  reading.faults.push_back(place.position() + "the text is not valid UTF-8 here" + guess.advice());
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

bool readTextForm(TextSource& source, TextReading& reading, std::int64_t counterLimit, BlockWriter* text,
                  BlockWriter* attributes) {
  // A text that can be read again is looked at whole only when it is not UTF-8;
  // one that cannot (a pipe) is tallied on the way for that message.
  const bool again = source.rewind();
  TextPlace place;
  CodePageGuess guess;
  TextBlocks blocks(source, reading);
  if (!blocks.want(kByteOrderMark.size())) return false;
  if (startsWithMark(blocks.rest())) blocks.take(kByteOrderMark.size());
  TextFormBuilder builder(reading, counterLimit, text, attributes);
  bool fits = true;  // the form still fits in the counters (after that, the text is only checked)
  std::int64_t offset = 0;  // of the piece, after the byte order mark
  std::string composed;
  std::size_t searched = 0;  // the bytes of the rest known to hold no place to cut
  for (;;) {
    if (!blocks.want(2 * kPieceBytes)) return false;
    std::string_view rest = blocks.rest();
    if (rest.empty()) break;
    std::size_t cut = rest.size() <= kPieceBytes && blocks.ended() ? rest.size() : std::string_view::npos;
    while (cut == std::string_view::npos) {
      cut = safeCut(rest, 0, std::max(kPieceBytes, searched));
      if (cut != std::string_view::npos) break;
      if (blocks.ended()) {
        cut = rest.size();
        break;
      }
      searched = rest.size();
      if (!blocks.want(rest.size() + kBlockBytes)) return false;
      rest = blocks.rest();
    }
    searched = 0;
    const std::string_view piece = rest.substr(0, cut);
    bool itself = false;
    const std::size_t bad = checkPiece(piece, itself);
    if (!again) place.feed(piece.substr(0, bad));
    if (!again) guess.feed(piece);
    if (bad != std::string_view::npos) {
      notUtf8(source, again, offset + static_cast<std::int64_t>(bad), place, guess, reading);
      return false;
    }
    if (fits) {
      if (itself) {
        fits = builder.feed(piece);
      } else {
        composePiece(piece, composed);
        fits = builder.feed(composed);
      }
    }
    offset += static_cast<std::int64_t>(piece.size());
    blocks.take(piece.size());
  }
  return fits && builder.finish();
}

}  // namespace kelmet
