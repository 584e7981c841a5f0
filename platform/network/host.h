// A connection's host: a name or an IPv4/IPv6 literal, classified the way a
// host parser classifies a string. Made by callers on any thread; immutable.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>

namespace korvo::platform {

enum class HostKind { kName, kIpv4, kIpv6 };

class Host {
 public:
  // Strict literals only (no "127.1", no brackets); an IPv6 literal may carry
  // a non-empty "%zone" suffix, resolved when a socket address is made.
  static Host fromString(std::string text);

  HostKind kind() const { return kind_; }
  const std::string& text() const { return text_; }

  bool isLoopback() const;
  // Same address; a name equals only the same text. The zone is ignored.
  bool sameAddress(const Host& other) const;

  // Nothing for a name or a zone that names no interface.
  std::optional<sockaddr_storage> socketAddress(std::uint16_t port) const;

 private:
  Host() = default;

  std::string text_;
  HostKind kind_ = HostKind::kName;
  in_addr ipv4_{};
  in6_addr ipv6_{};
  std::string zone_;
};

}  // namespace korvo::platform
