/*
 * Parses hostsense's arguments: the first after the program name as a signed 32-bit number, the
 * account flag anywhere after the name, and a UTF-8 check over all of them.
 */
#include "identity-probe/command_line.h"

#include <algorithm>
#include <limits>

#include "common/utf8.h"

namespace korvo::hostsense {

int32_t parse_sdk_arg(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return 0;
  // Accumulated as a negative number: it reaches the most negative value.
  constexpr int64_t kLowest = std::numeric_limits<int32_t>::min();
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 - (c - '0');
    if (value < kLowest) return 0;
  }
  if (!negative) {
    // "2147483648" reaches -2147483648 above, but negated it passes INT32_MAX and gives 0.
    value = -value;
    if (value > std::numeric_limits<int32_t>::max()) return 0;
  }
  return static_cast<int32_t>(value);
}

CommandLine read_command_line(std::span<const std::string_view> arguments) {
  CommandLine line;
  if (arguments.size() > 1) line.sdk_arg = parse_sdk_arg(arguments[1]);
  // The search starts past the program name, clamped for an empty span; the flag also counts when
  // it is the first argument, whose parse then gives 0.
  line.account_stdin = std::find(arguments.begin() + std::min<std::size_t>(1, arguments.size()),
                                 arguments.end(), ACCOUNT_STDIN_FLAG) != arguments.end();
  return line;
}

std::optional<std::size_t> first_non_utf8_argument(std::span<const std::string_view> arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (!is_valid_utf8(arguments[i])) return i;
  }
  return std::nullopt;
}

}  // namespace korvo::hostsense
