/*
 * Pins down how the probe reads its arguments: the signed decimal after the program name, the
 * exact account flag anywhere after it, and the index of the first argument that is not UTF-8.
 */
#include "identity-probe/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvo::hostsense {
namespace {

// Anything other than an optional single sign followed by ASCII digits that fit in int32_t gives
// 0. That covers empty text, spaces, hex, two signs and out-of-range values alike, while leading
// zeros are accepted.
TEST(HostsenseCommandLine, SdkArgIsASigned32BitDecimalOrZero) {
  const struct {
    std::string text;
    int32_t expected;
  } cases[] = {
      {"", 0},
      {"-5", -5},
      {"+7", 7},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", 0},
      {"-2147483649", 0},
      {"99999999999999999999", 0},
      {"12a", 0},
      {" 5", 0},
      {"5 ", 0},
      {"+", 0},
      {"-", 0},
      {"+-1", 0},
      {"--1", 0},
      {"0x10", 0},
      {"\xD9\xA3", 0},  // ARABIC-INDIC DIGIT THREE
      {"--account-stdin", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_sdk_arg(c.text), c.expected) << c.text;
}

// Only argument 1 feeds the number, so the flag in that position also reads as 0. Argument 0 never
// counts as the flag, and the match must be exact and case-sensitive.
TEST(HostsenseCommandLine, TheAccountFlagIsAnyWholeArgumentAfterTheProgramName) {
  const struct {
    std::vector<std::string_view> arguments;
    int32_t sdk_arg;
    bool account_stdin;
  } cases[] = {
      {{"hostsense"}, 0, false},
      {{"hostsense", "-5"}, -5, false},
      {{"hostsense", "--account-stdin"}, 0, true},
      {{"hostsense", "9", "x", "--account-stdin"}, 9, true},
      {{"hostsense", "9", "--ACCOUNT-STDIN"}, 9, false},
      {{"hostsense", "9", "--account-stdin=1"}, 9, false},
      {{"--account-stdin"}, 0, false},
  };
  for (const auto& c : cases) {
    const CommandLine line = read_command_line(c.arguments);
    EXPECT_EQ(line.sdk_arg, c.sdk_arg) << c.arguments.size();
    EXPECT_EQ(line.account_stdin, c.account_stdin) << c.arguments.back();
  }
}

// Indexes count the program name as 0, and the program name can itself be reported. When two
// arguments are bad, the first one, at index 2, is returned.
TEST(HostsenseCommandLine, FindsTheFirstArgumentThatIsNotUtf8ProgramNameIncluded) {
  using Arguments = std::vector<std::string_view>;
  EXPECT_EQ(first_non_utf8_argument(Arguments{"hostsense", "5", "\xC3\xA9"}), std::nullopt);
  EXPECT_EQ(first_non_utf8_argument(Arguments{"hostsense", "5", "\xC3", "\xFF"}), 2u);
  EXPECT_EQ(first_non_utf8_argument(Arguments{"host\xFFsense"}), 0u);
}

}  // namespace
}  // namespace korvo::hostsense
