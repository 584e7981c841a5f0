#include "common/utf8.h"

#include <gtest/gtest.h>

namespace korvo::platform {
namespace {

#define R "\xEF\xBF\xBD"

TEST(DefaultsUtf8Repair, ReplacesEachMaximalIllFormedSubpart) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"plain ascii", "plain ascii"},
      {std::string("nul\0inside", 10), std::string("nul\0inside", 10)},
      {"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},      // U+10FFFF, the last scalar value
      {"a\xFF" "b", "a" R "b"},                      // byte that never starts a sequence
      {"\x80\xBF", R R},                             // lone continuation bytes
      {"\xC3", R},                                   // truncated at the end
      {"\xC3(", R "("},                              // truncated before ASCII
      {"\xF0\x9F\x98x", R "x"},                      // truncated 4-byte: one replacement
      {"\xC0\xAF", R R},                             // overlong '/'
      {"\xE0\x80\xAF", R R R},                       // overlong 3-byte
      {"\xED\xA0\x80", R R R},                       // UTF-16 surrogate
      {"\xF4\x90\x80\x80", R R R R},                 // above U+10FFFF
      {"\xF5\x80", R R},
  };
  for (const auto& c : cases) EXPECT_EQ(repair_utf8(c.in), c.out) << ::testing::PrintToString(c.in);
}

#undef R

}  // namespace
}  // namespace korvo::platform
