// The rules startProbe applies to its host and port arguments before anything
// starts, and the one message it throws for any of them. Called by the binding
// on the script thread with what it read from the script values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/network/host.h"

namespace korvo::reachprobe {

inline constexpr char kArgumentsMessage[] =
    "Expected an IP literal, an integer port (1..65535), and a callback";

inline constexpr std::size_t kMaxHostLength = 128;

// The string's UTF-16 length must be 1..kMaxHostLength; checked before the
// text is copied.
bool hostLengthInRange(std::size_t utf16Length);

// `copied` is the UTF-8 copy into a zeroed buffer of utf16Length + 1 bytes.
// Accepted only when it is pure printable ASCII of that length (so nothing was
// cut or widened) and parses as an IPv4 or IPv6 literal.
std::optional<platform::Host> acceptHost(std::size_t utf16Length, std::string_view copied);

// A finite integral number in 1..65535.
std::optional<std::uint16_t> acceptPort(double value);

}  // namespace korvo::reachprobe
