// JSON-text arguments: one strict document with an object at its root, and
// the member rules (first member decides, exact kinds, text up to a NUL).
#include "media-bridge/json_members.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "media-bridge/tests/parsed_json.h"

namespace tavro::electron {
namespace {

// Strings built with an explicit length carry a NUL inside the text, so the whole size is checked,
// not only the part up to the NUL. Anything outside one object is refused: another root kind,
// trailing content, a trailing comma, NaN or Infinity, comments, leading bytes, a bad escape, or
// empty text.
TEST(JsonArgument, AcceptsOnlyOneStrictObject) {
  const struct {
    std::string text;
    bool accepted;
  } cases[] = {
      {"{}", true},
      {" \t\r\n{\"a\":[1,{}]}\n ", true},
      {"[]", false},
      {"1", false},
      {"\"{}\"", false},
      {"{} x", false},
      {"{}{}", false},
      {std::string("{}\0x", 4), false},
      {std::string("{\"a\":\"b\0c\"}", 11), false},
      {"{\"a\":1,}", false},
      {"{\"a\":NaN}", false},
      {"{\"a\":Infinity}", false},
      {"{/*c*/}", false},
      {"{\"a\":1}//c", false},
      {"\xEF\xBB\xBF{}", false},
      {"{\"a\":\"\\udc00\"}", false},
      {"", false},
  };
  for (const auto& c : cases) {
    rapidjson::Document document;
    EXPECT_EQ(ParseJsonObject(c.text, document), c.accepted) << c.text;
  }
}

// 2,000,000 unclosed brackets must be refused rather than overflow the stack. 200,000 balanced
// levels are still accepted, so depth alone up to that size is no reason to refuse.
TEST(JsonArgument, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  const std::string deep = "{\"a\":" + std::string(2'000'000, '[');
  rapidjson::Document document;
  EXPECT_FALSE(ParseJsonObject(deep, document));
  std::string balanced = "{\"a\":" + std::string(200'000, '[') + std::string(200'000, ']') + "}";
  EXPECT_TRUE(ParseJsonObject(balanced, document));
}

// 77 is the default, returned whenever the value is not an integer in range. Text such as 5.0 or
// 1e3 is not an integer even where its value is. -2147483648 fits int32, 2147483648 only int64,
// and 9223372036854775808 neither.
TEST(JsonMembers, IntegersAreTakenOnlyAsJsonIntegersInRange) {
  const struct {
    const char* value;
    std::int32_t int32;
    std::int64_t int64;
  } cases[] = {
      {"5", 5, 5},
      {"-5", -5, -5},
      {"5.0", 77, 77},
      {"1e3", 77, 77},
      {"2147483647", 2147483647, 2147483647},
      {"-2147483648", std::numeric_limits<std::int32_t>::min(), -2147483648LL},
      {"2147483648", 77, 2147483648LL},
      {"-2147483649", 77, -2147483649LL},
      {"9223372036854775807", 77, std::numeric_limits<std::int64_t>::max()},
      {"9223372036854775808", 77, 77},
      {"\"5\"", 77, 77},
      {"true", 77, 77},
      {"null", 77, 77},
  };
  for (const auto& c : cases) {
    const auto document = parsed(std::string("{\"n\":") + c.value + "}");
    EXPECT_EQ(JsonGetInt32(document, "n", 77), c.int32) << c.value;
    EXPECT_EQ(JsonGetInt64(document, "n", 77), c.int64) << c.value;
  }
  // A missing member gives the default too.
  EXPECT_EQ(JsonGetInt32(parsed("{}"), "n", 77), 77);
}

// Only the literal true counts. 1, the text "true" and null all read as false.
TEST(JsonMembers, BooleansAreTrueOnlyForJsonTrue) {
  const struct {
    const char* value;
    bool expected;
  } cases[] = {{"true", true}, {"false", false}, {"1", false}, {"\"true\"", false}, {"null", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(JsonGetBool(parsed(std::string("{\"b\":") + c.value + "}"), "b"), c.expected) << c.value;
  }
  EXPECT_FALSE(JsonGetBool(parsed("{}"), "b"));
}

TEST(JsonMembers, TextsEndAtTheirFirstNulAndOtherKindsGiveEmpty) {
  EXPECT_EQ(JsonGetString(parsed(R"({"s":"a\u0000b"})"), "s"), "a");
  EXPECT_EQ(JsonGetString(parsed(R"({"s":"q\"\\\u00e9"})"), "s"), "q\"\\\u00e9");
  EXPECT_EQ(JsonGetString(parsed(R"({"s":5})"), "s"), "");
  EXPECT_EQ(JsonGetString(parsed(R"({})"), "s"), "");
}

TEST(JsonMembers, TheFirstMemberOfANameDecidesByteForByte) {
  const auto document = parsed(R"({"w":"first","w":"second","n":"x","n":4,"k\u0000":7,"k":8})");
  EXPECT_EQ(JsonGetString(document, "w"), "first");
  // The first "n" is of the wrong kind: the later integer does not count.
  EXPECT_EQ(JsonGetInt32(document, "n", -1), -1);
  // A key holding a NUL is a different key.
  EXPECT_EQ(JsonGetInt32(document, "k", -1), 8);
  // The first "a" is a string, so the array getter gives null even though a later "a" holds an
  // array.
  EXPECT_EQ(JsonGetArray(parsed(R"({"a":"x","a":[]})"), "a"), nullptr);
}

}  // namespace
}  // namespace tavro::electron
