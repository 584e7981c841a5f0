#include "apps/desktop/native/pipdeck/presentation_key.h"

#include <gtest/gtest.h>

namespace korvo::pipdeck {
namespace {

TEST(PresentationKey, PrefixesTheProviderIdsUtf16Length) {
  const struct {
    std::string provider, presentation;
    std::optional<std::string> key;
  } cases[] = {
      {"browser-use", "1x", "11:browser-use1x"},
      {"browser-use1", "x", "12:browser-use1x"},
      {"computer-use", "p1", "12:computer-usep1"},
      {"\xc3\xa9", "p", "1:\xc3\xa9p"},                  // é: one unit, two bytes
      {"\xf0\x9f\x99\x82", "p", "2:\xf0\x9f\x99\x82p"},  // an emoji: two units
      {"", "p1", std::nullopt},
      {"computer-use", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(presentationKey(c.provider, c.presentation), c.key) << c.provider << " / " << c.presentation;
  }
}

TEST(PresentationKey, CountsUtf16UnitsAndEachIllFormedPartAsOne) {
  const struct {
    std::string text;
    std::size_t units;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xe2\x82\xac", 1},         // €
      {"\xf0\x90\x80\x80", 2},     // U+10000
      {"\xff", 1},                 // no sequence starts with it
      {"\xe2\x82", 1},             // cut short: one replacement
      {"\xe2\x82x", 2},
      {"\xc0\x80", 2},             // an overlong NUL
      {"\xed\xa0\x80", 3},         // a surrogate half written as UTF-8
      {"\xf4\x90\x80\x80", 4},     // beyond U+10FFFF
      {std::string("a\0b", 3), 3},
  };
  for (const auto& c : cases) EXPECT_EQ(utf16Length(c.text), c.units) << c.text.size();
}

}  // namespace
}  // namespace korvo::pipdeck
