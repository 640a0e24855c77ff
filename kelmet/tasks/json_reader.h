// A small strict JSON reader (RFC 8259) for input from outside: the whole text
// must be one valid value, strings must be valid UTF-8 (escaped surrogates in
// pairs), objects may not repeat a name, and nesting and size are bounded.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmet {

struct JsonValue {
  enum class Kind { null, boolean, number, string, array, object };
  Kind kind = Kind::null;
  bool boolean = false;
  std::string text;  // a string's UTF-8 contents, or a number as written
  std::vector<JsonValue> items;
  // An object's members in the order written: names[i] names values[i]. (Two
  // lists, as a pair holding the type being defined is not allowed.)
  std::vector<std::string> names;
  std::vector<JsonValue> values;

  const JsonValue* member(std::string_view name) const;
};

inline constexpr int kJsonDeepest = 64;
inline constexpr std::size_t kJsonLargest = 16u << 20;

// The value, or nothing with `error` saying what is wrong and where
// ("line L, column C: ..."). A text longer than `largest` bytes is refused unread.
std::optional<JsonValue> parseJson(std::string_view text, std::string& error, std::size_t largest = kJsonLargest);

}  // namespace kelmet
