/*
 * Runs acceptHost and acceptPort over tables of inputs and expected verdicts. Each host row gives
 * the UTF-16 length and the copied bytes, the same pair that readHost passes on, so rows can cover
 * text that napi cuts or does not copy.
 */
#include "apps/desktop/native/reachprobe/probe_arguments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace korvo::reachprobe {
namespace {

// The host's length in UTF-16 units and the bytes napi copied. These differ only for non-ASCII
// text, and the last rows build that case by hand.
struct HostCase {
  std::string label;
  std::size_t utf16Length;
  std::string copied;
  bool accepted;
};

// For ASCII text the UTF-16 length equals the byte count and the copy is whole, so one string
// fills all three fields.
HostCase ascii(std::string text, bool accepted) {
  return {text, text.size(), text, accepted};
}

TEST(ProbeArguments, AcceptsOnlyPrintableAsciiIpLiteralsUpTo128) {
  // "fe80::1%" is 8 characters, so adding these 120 gives exactly 128, the limit; the next row's
  // extra "z" makes 129.
  const std::string zone120(120, 'z');
  const HostCase cases[] = {
      ascii("192.168.1.20", true),
      ascii("127.0.0.1", true),
      ascii("::1", true),
      ascii("fe80::1", true),
      ascii("fe80::1%" + zone120, true),  // 128 characters
      ascii("fe80::1%" + zone120 + "z", false),
      ascii("printer.local", false),
      ascii("localhost", false),
      ascii("127.1", false),
      ascii("[::1]", false),
      ascii(" 127.0.0.1", false),
      ascii("127.0.0.1 ", false),
      ascii("127.0.0.1\t", false),
      ascii("127.0.0.1\x7f", false),
      ascii("", false),
      {"embedded NUL", 10, std::string("127.0.0.1\0", 10), false},
      // "1.2.3.é": six UTF-16 units, cut to six bytes in the middle of é.
      {"non-ASCII cut to length", 6, "1.2.3.\xc3", false},
      // "é": one unit, two bytes, so nothing fits in a one-byte buffer.
      {"non-ASCII not copied", 1, "", false},
  };
  // Streaming the label names the failing row.
  for (const auto& [label, length, copied, accepted] : cases) {
    EXPECT_EQ(acceptHost(length, copied).has_value(), accepted) << label;
  }
}

// 65535 is the largest port. 0 and 65536 fall just outside, and fractions, NaN and both infinities
// are rejected.
TEST(ProbeArguments, AcceptsIntegralPortsFrom1To65535) {
  const double inf = std::numeric_limits<double>::infinity();
  for (const double port : {1.0, 22.0, 65535.0}) {
    EXPECT_EQ(acceptPort(port), static_cast<std::uint16_t>(port)) << port;
  }
  for (const double port : {0.0, -1.0, 65536.0, 80.5, 22.000001, std::nan(""), inf, -inf}) {
    EXPECT_FALSE(acceptPort(port)) << port;
  }
}

}  // namespace
}  // namespace korvo::reachprobe
