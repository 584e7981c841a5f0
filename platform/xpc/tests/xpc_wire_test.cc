/*
 * Tests the XPC wire format's encoder and decoder. Values of every kind are encoded and decoded
 * back to equal values, and endpoints are carried as a separate list of rights. Decoding gives
 * each endpoint the right at its position in the list it is handed, and fails when that list's
 * length differs from the number of endpoints. Anything the encoder refuses, or any byte form
 * other than the one it writes, must fail to encode or decode.
 */
#include "platform/xpc/xpc_wire.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <limits>

namespace korvo::platform {
namespace {

// A fresh descriptor in its own shared_ptr on each call, so the EXPECT_EQ checks below compare
// which right came back, not what it opens.
std::shared_ptr<const UniqueFd> aRight() {
  return std::make_shared<const UniqueFd>(::open("/dev/null", O_RDONLY | O_CLOEXEC));
}

// `true` wrapped in `depth` single-item arrays; nested(0) is the bare boolean, so
// nested(kMaxXpcDepth) is the deepest value that should still encode.
XpcObject nested(int depth) {
  XpcObject object(true);
  for (int i = 0; i < depth; ++i) object = XpcArray{object};
  return object;
}

// The bytes of `object`, which must encode.
std::string bytesOf(const XpcObject& object) {
  // EXPECT rather than ASSERT: a failed encode records the failure and yields "", which the cases
  // built on it then still exercise.
  const auto encoded = encodeXpcObject(object);
  EXPECT_TRUE(encoded);
  return encoded ? encoded->bytes : "";
}

TEST(XpcWire, EveryKindOfValueComesBackAsItWas) {
  const XpcObject cases[] = {
      true,
      false,
      std::int64_t{-5},
      std::numeric_limits<std::uint64_t>::max(),
      -0.25,
      std::numeric_limits<double>::infinity(),
      "",
      "thread-1 \xE2\x9C\x93",
      XpcData{0, 1, 255},
      XpcArray{},
      XpcArray{std::int64_t{1}, "two", XpcArray{3.0}},
      XpcDictionary{{"b", true}, {"a", XpcDictionary{{"", std::uint64_t{7}}}}},
      nested(kMaxXpcDepth),
  };
  // None of these cases holds an endpoint, so each must encode with no rights and decode with an
  // empty rights list.
  for (const auto& object : cases) {
    const auto encoded = encodeXpcObject(object);
    ASSERT_TRUE(encoded);
    EXPECT_TRUE(encoded->rights.empty());
    const auto decoded = decodeXpcObject(encoded->bytes, {});
    // The type's number tells which case failed, since XpcObject may have no printer.
    ASSERT_TRUE(decoded) << static_cast<int>(object.type());
    EXPECT_EQ(*decoded, object);
  }
}

TEST(XpcWire, EndpointsTravelAsRightsBesideTheBytes) {
  const auto first = aRight(), second = aRight();
  const XpcObject object = XpcDictionary{{"endpoint", XpcEndpoint{first}}, {"more", XpcArray{XpcEndpoint{second}}}};
  const auto encoded = encodeXpcObject(object);
  ASSERT_TRUE(encoded);
  // One right per endpoint, the first endpoint's right first.
  ASSERT_EQ(encoded->rights.size(), 2u);
  EXPECT_EQ(encoded->rights[0], first);
  EXPECT_EQ(encoded->rights[1], second);

  const auto received = aRight(), alsoReceived = aRight();
  // The decoder does not reuse the encoded rights: each endpoint gets the received right at its
  // position, here `received` for "endpoint" and `alsoReceived` for the array item.
  const auto decoded = decodeXpcObject(encoded->bytes, {received, alsoReceived});
  ASSERT_TRUE(decoded);
  const auto& dictionary = *decoded->get<XpcDictionary>();
  EXPECT_EQ(xpcDictionaryGet<XpcEndpoint>(dictionary, "endpoint")->right, received);
  EXPECT_EQ(xpcDictionaryGet<XpcArray>(dictionary, "more")->at(0).get<XpcEndpoint>()->right, alsoReceived);

  // The rights list must match the endpoint count exactly, with neither too few nor too many.
  EXPECT_FALSE(decodeXpcObject(encoded->bytes, {received})) << "a right named but missing";
  EXPECT_FALSE(decodeXpcObject(encoded->bytes, {received, alsoReceived, aRight()})) << "a right never named";
  EXPECT_FALSE(encodeXpcObject(XpcEndpoint{nullptr})) << "an endpoint without a right";
}

TEST(XpcWire, WhatCannotBeAnXpcStringOrNestsTooDeepIsNotEncoded) {
  EXPECT_FALSE(encodeXpcObject(nested(kMaxXpcDepth + 1)));
  EXPECT_FALSE(encodeXpcObject(std::string("a\0b", 3)));
  EXPECT_FALSE(encodeXpcObject("\xC0\x80"));
  EXPECT_FALSE(encodeXpcObject(XpcDictionary{{"\xFF", true}}));
}

TEST(XpcWire, OnlyTheCanonicalFormIsRead) {
  const std::string trueBytes = bytesOf(true);
  // The encoder writes key "a" before "b"; the cases below break that order or duplicate a key by
  // editing single bytes.
  const std::string dictionary = bytesOf(XpcDictionary{{"a", true}, {"b", true}});
  std::string swappedKeys = dictionary;
  // The keys' bytes in place: "a" after "b" breaks the order.
  std::swap(swappedKeys[swappedKeys.find('a')], swappedKeys[swappedKeys.find('b')]);
  std::string duplicateKeys = dictionary;
  duplicateKeys[duplicateKeys.find('b')] = 'a';
  // An array of one boolean; index 5 is the first byte after the 4-byte magic and the type byte,
  // so the count claims 127 items where one follows.
  std::string bigCount = bytesOf(XpcArray{true});
  bigCount[5] = '\x7F';  // the count's low byte
  // The encoder refuses depth kMaxXpcDepth + 1, so the too-deep input is built by hand: the magic,
  // an array type byte, a little-endian count of 1, then the deepest encodable value without its
  // magic.
  const std::string deep = bytesOf(nested(kMaxXpcDepth));
  std::string tooDeep = "KXO1";
  tooDeep += static_cast<char>(XpcType::kArray);
  tooDeep += std::string("\x01\x00\x00\x00", 4) + deep.substr(4);
  // Decoded below with no rights, so the one endpoint in it has none.
  const std::string endpoint = bytesOf(XpcEndpoint{aRight()});
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"nothing", ""},
      {"another magic", "KXO2" + trueBytes.substr(4)},
      {"trailing bytes", trueBytes + "x"},
      {"a boolean of 2", trueBytes.substr(0, 5) + "\x02"},
      {"an unknown type", "KXO1\x0A"},
      {"type 0", std::string("KXO1\x00", 5)},
      {"a cut number", bytesOf(std::int64_t{1}).substr(0, 9)},
      {"a string with a NUL", "KXO1\x05" + std::string("\x01\x00\x00\x00\x00", 5)},
      {"a string that is no UTF-8", "KXO1\x05" + std::string("\x01\x00\x00\x00\xFF", 5)},
      {"a string longer than the message", "KXO1\x05" + std::string("\x09\x00\x00\x00" "abc", 7)},
      {"keys out of order", swappedKeys},
      {"a key twice", duplicateKeys},
      {"more items than bytes", bigCount},
      {"nesting too deep", tooDeep},
      {"an endpoint without its right", endpoint},
  };
  // Every malformed input must be refused, whatever it is missing or adds.
  for (const auto& c : cases) EXPECT_FALSE(decodeXpcObject(c.bytes, {})) << c.name;
}

}  // namespace
}  // namespace korvo::platform
