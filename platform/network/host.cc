/*
 * Parses a host string once into a name, an IPv4 literal, or an IPv6 literal with an optional
 * zone, then answers loopback, equality and socket-address questions from the parsed form.
 * inet_pton does the strict parsing; any text it rejects stays a name, known only by its text. The
 * zone is kept as text and becomes a scope id only when a socket address is built.
 */
#include "platform/network/host.h"

#include <arpa/inet.h>
#include <net/if.h>

#include <charconv>
#include <cstring>

namespace korvo::platform {
namespace {

// A zone is an interface index or an interface name; 0 when neither.
std::uint32_t scopeIdOf(const std::string& zone) {
  std::uint32_t index = 0;
  // All digits, such as "3", gives index 3; "eth0" or "3x" goes to if_nametoindex, which answers 0
  // for an unknown interface name.
  const auto [end, error] = std::from_chars(zone.data(), zone.data() + zone.size(), index);
  if (error == std::errc() && end == zone.data() + zone.size()) return index;
  return if_nametoindex(zone.c_str());
}

}  // namespace

Host Host::fromString(std::string text) {
  Host host;
  host.text_ = std::move(text);
  if (inet_pton(AF_INET, host.text_.c_str(), &host.ipv4_) == 1) {
    host.kind_ = HostKind::kIpv4;
    return host;
  }
  const std::size_t percent = host.text_.find('%');
  // Everything before the first '%' is the address; with no '%', npos takes the whole text.
  const std::string address = host.text_.substr(0, percent);
  // A trailing '%' with nothing after it, as in "fe80::1%", leaves the host a name.
  if (percent != std::string::npos && percent + 1 == host.text_.size()) return host;
  if (inet_pton(AF_INET6, address.c_str(), &host.ipv6_) == 1) {
    host.kind_ = HostKind::kIpv6;
    // For "fe80::1%2" the zone is "2"; text without '%' gets no zone.
    if (percent != std::string::npos) host.zone_ = host.text_.substr(percent + 1);
  }
  return host;
}

bool Host::isLoopback() const {
  switch (kind_) {
    case HostKind::kIpv4:
      return (ntohl(ipv4_.s_addr) >> 24) == 127;
    case HostKind::kIpv6:
      return IN6_IS_ADDR_LOOPBACK(&ipv6_) ||
             (IN6_IS_ADDR_V4MAPPED(&ipv6_) && ipv6_.s6_addr[12] == 127);
    case HostKind::kName:
      break;
  }
  return false;
}

bool Host::sameAddress(const Host& other) const {
  if (kind_ != other.kind_) return false;
  switch (kind_) {
    case HostKind::kIpv4:
      return ipv4_.s_addr == other.ipv4_.s_addr;
    case HostKind::kIpv6:
      return std::memcmp(&ipv6_, &other.ipv6_, sizeof ipv6_) == 0;
    case HostKind::kName:
      break;
  }
  // Only names reach here, compared by exact text, so "Example.com" and "example.com" differ.
  return text_ == other.text_;
}

std::optional<sockaddr_storage> Host::socketAddress(std::uint16_t port) const {
  sockaddr_storage storage{};
  if (kind_ == HostKind::kIpv4) {
    auto* address = reinterpret_cast<sockaddr_in*>(&storage);
    address->sin_family = AF_INET;
    address->sin_port = htons(port);
    address->sin_addr = ipv4_;
    return storage;
  }
  if (kind_ == HostKind::kIpv6) {
    auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
    address->sin6_family = AF_INET6;
    address->sin6_port = htons(port);
    address->sin6_addr = ipv6_;
    if (!zone_.empty()) {
      address->sin6_scope_id = scopeIdOf(zone_);
      // A zone that resolves to no interface yields no address at all rather than one without a
      // scope.
      if (address->sin6_scope_id == 0) return std::nullopt;
    }
    return storage;
  }
  // A name has no socket address; resolving it is left to the caller.
  return std::nullopt;
}

}  // namespace korvo::platform
