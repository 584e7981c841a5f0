/*
 * Pins the byte-exact canonical JSON encoding, the HMAC proofs built on it, and the hex and UTF-8
 * helpers. Any change to escaping, key order or proof layout breaks a test here.
 */
#include "prompt-hook/canonical_json.h"

#include <gtest/gtest.h>

#include "prompt-hook/hex.h"
#include "prompt-hook/proofs.h"
#include "prompt-hook/utf8.h"

namespace korvo::promptlink {
namespace {

TEST(CanonicalJson, EscapesEachByteClass) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x0b\x1f", 3), R"("\u0000\u000b\u001f")"},
      {"\x7f/", "\"\x7f/\""},                       // DEL and solidus stay raw
      {"\xc3\xa9\xf0\x9f\x98\x80", "\"\xc3\xa9\xf0\x9f\x98\x80\""},  // é and an astral emoji
  };
  for (const auto& c : cases) {
    EXPECT_EQ(canonical_json(c.input), c.expected) << c.input;
  }
}

TEST(CanonicalJson, SortsKeysBytewiseAndWritesCompactly) {
  const CanonicalObject object{
      {"proof", "p"}, {"productId", "x"}, {"\xc3\xa9", uint64_t{1}}, {"Z", CanonicalArray{uint64_t{0}, "a"}}};
  // Keys sort by raw bytes. "Z" (0x5A) comes before lowercase, "productId" comes before "proof"
  // because 'd' precedes 'o' at index 3, and the two-byte key is last because its first byte is
  // 0xC3. Array elements keep their order.
  EXPECT_EQ(canonical_json(object), "{\"Z\":[0,\"a\"],\"productId\":\"x\",\"proof\":\"p\",\"\xc3\xa9\":1}");
}

TEST(Proofs, MatchIndependentlyComputedVectors) {
  const std::string token = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  const std::string nonce(64, '0');
  // The inputs hold a quote, a newline, a slash, non-ASCII text and a control byte, so the
  // expected tags also fix how each of these is escaped.
  EXPECT_EQ(hex_encode(hmac_sha256(token, request_proof_input(nonce, "prod\"1", 1234, "sess-1"))),
            "6054a6464f903c3982addabce8da7ad8504dd7997b56299004f50c68e5208ed9");
  EXPECT_EQ(hex_encode(hmac_sha256(token, response_proof_input(nonce, "ctx\n/\xc3\xa9\x01"))),
            "a889153c3c172eab2f6eecb42f1e454b57ed80433e60f72624cf2a297a1c0b0e");
}

TEST(Proofs, HmacMatchesPublishedVectorsForShortAndLongKeys) {
  EXPECT_EQ(hex_encode(hmac_sha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // The 131-byte key is longer than SHA-256's 64-byte block, which makes HMAC hash the key first.
  // The four-byte key takes the short path.
  EXPECT_EQ(hex_encode(hmac_sha256(std::string(131, '\xaa'),
                                   "Test Using Larger Than Block-Size Key - Hash Key First")),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

TEST(Hex, RoundTripsAndRefusesUpperCase) {
  const Digest digest = sha256("abc");
  const std::string text = hex_encode(digest);
  EXPECT_EQ(text, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_TRUE(is_lower_hex(text));
  EXPECT_EQ(hex_decode(text), digest);
  EXPECT_FALSE(is_lower_hex("BA78"));
  EXPECT_FALSE(is_lower_hex("g0"));
}

TEST(Utf8, AcceptsOnlyWellFormedText) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"ascii", true},
      {"\xc3\xa9", true},
      {"\xf4\x8f\xbf\xbf", true},        // U+10FFFF
      {"\xff", false},
      {"\xc0\xaf", false},               // overlong "/"
      {"\xed\xa0\x80", false},           // surrogate
      {"\xf4\x90\x80\x80", false},       // past U+10FFFF
      {"\xe2\x82", false},               // truncated
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
  EXPECT_EQ(std::get<Failure>(path_to_utf8("/opt/\xff")).word, "non_utf8_path");
}

}  // namespace
}  // namespace korvo::promptlink
