// The strict JSON reader: what it accepts, what it turns away with a reason, and
// its bounds on nesting and size.
#include <gtest/gtest.h>

#include "kelmet/tasks/json_reader.h"

namespace kelmet {
namespace {

struct Rejected {
  std::string text;
  const char* reason;  // a piece of the error message
};

TEST(JsonReader, RejectsMalformedInputSayingWhere) {
  // The reason may be just a piece of the message, so most rows leave the position out. The last
  // row shows that columns count characters: in ["ЖЖ" x] the x is the 7th character but the 9th
  // byte. "01" is refused as text after the end because the number is complete after its leading
  // 0.
  const Rejected cases[] = {
      {"", "line 1, column 1: the text ends"},
      {"{", "member name"},
      {"[", "the text ends"},
      {"{\"a\" \"b\"}", "':' is expected"},
      {"{\"a\": 1,}", "member name"},
      {"[1,]", "not a JSON value"},
      {"[1 2]", "',' or ']'"},
      {"{\"a\": 1 \"b\": 2}", "',' or '}'"},
      {"{a: 1}", "member name"},
      {"'a'", "not a JSON value"},
      {"01", "text after the end"},
      {"1.", "digit"},
      {"-", "not a JSON value"},
      {"1e+", "digit"},
      {"tru", "not a JSON value"},
      {"nul", "not a JSON value"},
      {"\"a", "ends inside a string"},
      {"\"a\nb\"", "control character"},
      {"\"\\x\"", "unknown escape"},
      {"\"\\u12\"", "four hexadecimal digits"},
      {"\"\\ud800\"", "high surrogate"},
      {"\"\\ud800\\u0041\"", "high surrogate"},
      {"\"\\udc00\"", "lone low surrogate"},
      {"\"\xff\"", "not UTF-8"},
      {"\"\xc3\"", "not UTF-8"},
      {"\"\xed\xa0\x80\"", "not UTF-8"},
      {"{\"a\": 1, \"a\": 2}", "appears twice"},
      {"{} {}", "text after the end"},
      {"[1]\n  x", "line 2, column 3: text after the end"},
      {"[\"ЖЖ\" x]", "line 1, column 7: ',' or ']'"},
  };
  for (const Rejected& c : cases) {
    std::string error;
    EXPECT_FALSE(parseJson(c.text, error)) << c.text;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " -> " << error;
  }
}

TEST(JsonReader, ReadsEveryKindOfValue) {
  std::string error;
  const auto value = parseJson(
      " {\"s\": \"a\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0000\\u00e9\\ud83d\\ude00\u0416\", \"n\": -0.5e+3, "
      "\"z\": 0, \"a\": [true, false, null, {}], \"o\": {\"\": []}} ",
      error);
  ASSERT_TRUE(value) << error;
  ASSERT_EQ(value->kind, JsonValue::Kind::object);
  static constexpr char kExpected[] = "a\"\\/\b\f\n\r\t\0\u00e9\U0001F600\u0416";
  // The expected text holds a NUL, at which a plain C string would end, so its length is passed.
  // sizeof counts the closing NUL too, hence the - 1.
  EXPECT_EQ(value->member("s")->text, std::string(kExpected, sizeof kExpected - 1));
  // A number keeps the spelling it had in the input, with its sign and exponent.
  EXPECT_EQ(value->member("n")->text, "-0.5e+3");
  EXPECT_EQ(value->member("z")->text, "0");
  const JsonValue& array = *value->member("a");
  ASSERT_EQ(array.items.size(), 4u);
  EXPECT_TRUE(array.items[0].boolean);
  EXPECT_EQ(array.items[1].kind, JsonValue::Kind::boolean);
  EXPECT_FALSE(array.items[1].boolean);
  EXPECT_EQ(array.items[2].kind, JsonValue::Kind::null);
  EXPECT_EQ(array.items[3].kind, JsonValue::Kind::object);
  // The empty string is a member name like another, and a name that is absent gives a null
  // pointer.
  EXPECT_EQ(value->member("o")->member("")->kind, JsonValue::Kind::array);
  EXPECT_EQ(value->member("missing"), nullptr);
}

TEST(JsonReader, NestingIsBounded) {
  // nested(3) is "[[[]]]", well formed at any depth, so the depth alone decides between the two
  // calls that follow.
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  std::string error;
  EXPECT_TRUE(parseJson(nested(kJsonDeepest), error)) << error;
  EXPECT_FALSE(parseJson(nested(kJsonDeepest + 1), error));
  EXPECT_NE(error.find("nested too deeply"), std::string::npos);
  // Far deeper input fails the same way instead of exhausting the stack.
  EXPECT_FALSE(parseJson(std::string(1 << 20, '['), error));
  EXPECT_NE(error.find("nested too deeply"), std::string::npos);
}

TEST(JsonReader, SizeIsBounded) {
  std::string error;
  // The bound covers the whole text, so the two quotes are taken off to land exactly on
  // kJsonLargest.
  std::string text = "\"" + std::string(kJsonLargest - 2, 'a') + "\"";
  EXPECT_TRUE(parseJson(text, error)) << error;
  // One more letter inside the quotes keeps the JSON valid, which leaves the size as the reason
  // for the refusal.
  text.insert(1, "a");
  EXPECT_FALSE(parseJson(text, error));
  EXPECT_NE(error.find("larger than"), std::string::npos);
}

}  // namespace
}  // namespace kelmet
