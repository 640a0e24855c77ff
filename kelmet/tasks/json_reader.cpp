// The JSON reader: a recursive descent over the text with its position kept for
// the error message.
#include "kelmet/tasks/json_reader.h"

#include <set>

#include "kelmet/platform/cp866.h"
#include "kelmet/tasks/text_position.h"

namespace kelmet {

namespace {

// Builds a tree of JsonValue from one text in a single forward pass, with at_ as the shared
// position. parseJson checks the size and runs document, which goes down through parseValue into
// parseObject and parseArray, and these call parseValue again for what they hold. A parse step
// that succeeds leaves at_ just past what it read; one that fails returns false straight up the
// chain, and document puts the position where at_ stopped before the message. A Reader serves one
// text, as at_ and error_ are not reset.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::optional<JsonValue> document(std::string& error) {
    JsonValue value;
    skipSpace();
    if (!parseValue(value, 0)) {
      error = where() + error_;
      return std::nullopt;
    }
    skipSpace();
    if (at_ < text_.size()) {
      error = where() + "text after the end of the value";
      return std::nullopt;
    }
    return value;
  }

 private:
  // Returns false so that a caller can record the message and give up in one statement; the first
  // message recorded stays.
  bool fail(const char* message) {
    if (error_.empty()) error_ = message;
    return false;
  }

  std::string where() const { return textPosition(text_, at_); }

  void skipSpace() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }

  // Steps over `c` where it comes next.
  bool take(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  bool literal(std::string_view word) {
    // substr stops at the end of the text, so a cut-off "tru" simply compares unequal. What
    // follows the word is left to the caller: in "truex" the x is refused by document.
    if (text_.substr(at_, word.size()) != word) return fail("not a JSON value");
    at_ += word.size();
    return true;
  }

  // depth counts the objects and arrays open around this value. The value must come in fresh,
  // since "false" relies on the default of boolean and parseString appends to text.
  bool parseValue(JsonValue& value, int depth) {
    if (at_ >= text_.size()) return fail("the text ends where a value should be");
    switch (text_[at_]) {
      case '{':
        return parseObject(value, depth + 1);
      case '[':
        return parseArray(value, depth + 1);
      case '"':
        value.kind = JsonValue::Kind::string;
        return parseString(value.text);
      case 't':
        value.kind = JsonValue::Kind::boolean;
        value.boolean = true;
        return literal("true");
      case 'f':
        value.kind = JsonValue::Kind::boolean;
        return literal("false");
      case 'n':
        value.kind = JsonValue::Kind::null;
        return literal("null");
      default:
        // Whatever starts no other kind lands here, so a stray letter or bracket is refused by
        // parseNumber.
        value.kind = JsonValue::Kind::number;
        return parseNumber(value.text);
    }
  }

  bool parseObject(JsonValue& value, int depth) {
    // The outermost container has depth 1, so 64 nested levels pass and the 65th is refused, which
    // bounds the recursion and its use of the stack.
    if (depth > kJsonDeepest) return fail("nested too deeply");
    value.kind = JsonValue::Kind::object;
    ++at_;
    skipSpace();
    // Only an empty object may close here. After a comma the loop insists on a name, so {"a":1,}
    // fails.
    if (take('}')) return true;
    std::set<std::string> seen;
    for (;;) {
      skipSpace();
      if (at_ >= text_.size() || text_[at_] != '"') return fail("a member name (a string) is expected");
      const std::size_t nameAt = at_;
      std::string name;
      if (!parseString(name)) return false;
      if (!seen.insert(name).second) {
        at_ = nameAt;
        return fail("a member name appears twice");
      }
      skipSpace();
      if (!take(':')) return fail("':' is expected after a member name");
      skipSpace();
      JsonValue member;
      if (!parseValue(member, depth)) return false;
      value.names.push_back(std::move(name));
      value.values.push_back(std::move(member));
      skipSpace();
      if (take(',')) continue;
      if (take('}')) return true;
      return fail("',' or '}' is expected");
    }
  }

  bool parseArray(JsonValue& value, int depth) {
    if (depth > kJsonDeepest) return fail("nested too deeply");
    value.kind = JsonValue::Kind::array;
    ++at_;
    skipSpace();
    // As in parseObject, this accepts [] alone: in [1,] the closing bracket reaches parseValue,
    // which refuses it.
    if (take(']')) return true;
    for (;;) {
      skipSpace();
      JsonValue item;
      if (!parseValue(item, depth)) return false;
      value.items.push_back(std::move(item));
      skipSpace();
      if (take(',')) continue;
      if (take(']')) return true;
      return fail("',' or ']' is expected");
    }
  }

  bool digits() {
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    return at_ > start;
  }

  bool parseNumber(std::string& out) {
    const std::size_t start = at_;
    take('-');
    // A leading zero stands alone: "01" is read as 0 and the caller then refuses the 1. On failure
    // at_ goes back before a minus already taken.
    if (!take('0') && !digits()) {
      at_ = start;
      return fail("not a JSON value");
    }
    if (take('.') && !digits()) return fail("a digit is expected in the number");
    if (take('e') || take('E')) {
      if (!take('+')) take('-');
      if (!digits()) return fail("a digit is expected in the number");
    }
    // The number is kept as its characters, so nothing is rounded and no size overflows here.
    out.assign(text_.substr(start, at_ - start));
    return true;
  }

  // Each digit shifts the earlier ones up four bits: 00E9 gives 0, 0, 0xE, then 0xE9. at_ moves
  // only once all four are good.
  bool hexQuad(unsigned& value) {
    if (at_ + 4 > text_.size()) return fail("\\u needs four hexadecimal digits");
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_ + i];
      value <<= 4;
      if (c >= '0' && c <= '9')
        value |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        value |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        value |= static_cast<unsigned>(c - 'A' + 10);
      else
        return fail("\\u needs four hexadecimal digits");
    }
    at_ += 4;
    return true;
  }

  bool escape(std::string& out) {
    ++at_;  // the backslash
    if (at_ >= text_.size()) return fail("the text ends inside a string");
    const char c = text_[at_++];
    switch (c) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      // Steps back so that the message points at the unknown letter, not past it.
      default: --at_; return fail("an unknown escape in a string");
    }
    unsigned unit = 0;
    if (!hexQuad(unit)) return false;
    // A low half is valid only after a high one, where the branch below consumes it.
    if (unit >= 0xDC00 && unit <= 0xDFFF) return fail("a lone low surrogate in a string");
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      unsigned low = 0;
      if (text_.substr(at_, 2) != "\\u") return fail("a high surrogate without its low half");
      at_ += 2;
      if (!hexQuad(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return fail("a high surrogate without its low half");
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    appendUtf8(out, static_cast<char32_t>(unit));
    return true;
  }

  // Appends to out, which callers pass empty; after a failure it may hold the part read so far.
  bool parseString(std::string& out) {
    ++at_;  // the opening quote
    for (;;) {
      if (at_ >= text_.size()) return fail("the text ends inside a string");
      const auto byte = static_cast<unsigned char>(text_[at_]);
      if (byte == '"') {
        ++at_;
        return true;
      }
      if (byte == '\\') {
        if (!escape(out)) return false;
        continue;
      }
      if (byte < 0x20) return fail("a control character in a string (escape it)");
      std::size_t length = 1;
      if (decodeUtf8(text_, at_, length) < 0) return fail("a string holds bytes that are not UTF-8");
      // The whole UTF-8 sequence is copied at once, so the loop never looks at a byte from the
      // middle of a character.
      out.append(text_.substr(at_, length));
      at_ += length;
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string error_;
};

}  // namespace

// The pointer leads into values and lasts only as long as that list is unchanged. A value that is
// not an object has no names and gives nullptr.
const JsonValue* JsonValue::member(std::string_view name) const {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return &values[i];
  return nullptr;
}

std::optional<JsonValue> parseJson(std::string_view text, std::string& error, std::size_t largest) {
  // A text of exactly largest bytes is still accepted.
  if (text.size() > largest) {
    error = "the input is larger than " + std::to_string(largest) + " bytes";
    return std::nullopt;
  }
  return Reader(text).document(error);
}

}  // namespace kelmet
