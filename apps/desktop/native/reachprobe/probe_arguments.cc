/*
 * Checks startProbe's host and port before any probe starts. The host's UTF-16 length is checked
 * before anything is copied. The copied bytes must then be printable ASCII of that same length and
 * parse as an address literal, not a name. The port must be a finite whole number in 1..65535.
 */
#include "apps/desktop/native/reachprobe/probe_arguments.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace korvo::reachprobe {

bool hostLengthInRange(std::size_t utf16Length) {
  return utf16Length >= 1 && utf16Length <= kMaxHostLength;
}

std::optional<platform::Host> acceptHost(std::size_t utf16Length, std::string_view copied) {
  // A byte count that differs from the UTF-16 length means a character took several UTF-8 bytes or
  // the copy was cut; for example, "é" has UTF-16 length 1 but two UTF-8 bytes.
  if (!hostLengthInRange(utf16Length) || copied.size() != utf16Length) return std::nullopt;
  const bool printableAscii = std::all_of(copied.begin(), copied.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    // The range 0x21..0x7E leaves out the space, control bytes and every non-ASCII byte.
    return byte >= 0x21 && byte <= 0x7E;
  });
  if (!printableAscii) return std::nullopt;
  platform::Host host = platform::Host::fromString(std::string(copied));
  // Host names are refused, so only IPv4 or IPv6 literals come back.
  if (host.kind() == platform::HostKind::kName) return std::nullopt;
  return host;
}

std::optional<std::uint16_t> acceptPort(double value) {
  // NaN and infinities fail isfinite first, trunc rejects values such as 2.5, and the bounds
  // reject 0 and 65536, so the cast below cannot wrap.
  if (!std::isfinite(value) || std::trunc(value) != value || value < 1 || value > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace korvo::reachprobe
