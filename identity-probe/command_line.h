// hostsense's command line: [integer] [--account-stdin]. Read once by the main
// routine on the main thread, before any call into the security library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace korvo::hostsense {

inline constexpr std::string_view ACCOUNT_STDIN_FLAG = "--account-stdin";

struct CommandLine {
  int32_t sdk_arg = 0;
  bool account_stdin = false;
};

// An optional single "+" or "-", then decimal digits and nothing else, within
// 32 bits; anything else (empty, a lone sign, spaces, overflow) gives 0.
int32_t parse_sdk_arg(std::string_view text);

// `arguments` holds the program name first.
CommandLine read_command_line(std::span<const std::string_view> arguments);

// The position of the first argument, the program name included, that is not
// UTF-8 text.
std::optional<std::size_t> first_non_utf8_argument(std::span<const std::string_view> arguments);

}  // namespace korvo::hostsense
