/*
 * Builds loopback test peers from a socket bound to port 0, reading back the kernel-chosen port
 * with getsockname. An answering listener listens with a backlog of 16 and never accepts, so
 * completed handshakes stay queued where hasPendingConnection can see them. A silent listener uses
 * a backlog of 0 and connects a filler socket of its own to occupy the queue. closedLoopbackPort
 * binds in the same way and lets the socket close when it returns.
 */
#include "platform/network/testing/loopback_listener.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include "platform/network/host.h"

namespace korvo::platform::testing {
namespace {

socklen_t lengthOf(const sockaddr_storage& address) {
  return address.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
}

// A socket bound to `address` on a port of the kernel's choice.
std::optional<std::pair<UniqueFd, sockaddr_storage>> bindLoopback(const std::string& address) {
  const Host host = Host::fromString(address);
  // Non-loopback text is refused, so these helpers never bind any other interface.
  if (!host.isLoopback()) return std::nullopt;
  auto socketAddress = host.socketAddress(0);
  if (!socketAddress) return std::nullopt;
  UniqueFd fd(::socket(socketAddress->ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  socklen_t length = lengthOf(*socketAddress);
  if (fd.get() < 0 ||
      ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*socketAddress), length) != 0 ||
      ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&*socketAddress), &length) != 0) {
    return std::nullopt;
  }
  return std::make_pair(std::move(fd), *socketAddress);
}

std::uint16_t portOf(const sockaddr_storage& address) {
  return ntohs(address.ss_family == AF_INET
                   ? reinterpret_cast<const sockaddr_in&>(address).sin_port
                   : reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
}

}  // namespace

std::optional<LoopbackListener> LoopbackListener::open(const std::string& address, Kind kind) {
  auto bound = bindLoopback(address);
  if (!bound) return std::nullopt;
  auto& [fd, socketAddress] = *bound;
  // With a backlog of 0 the kernel queues one connection; once that one is
  // there it drops further handshakes instead of refusing them.
  if (::listen(fd.get(), kind == Kind::kSilent ? 0 : 16) != 0) return std::nullopt;
  LoopbackListener listener;
  listener.port_ = portOf(socketAddress);
  if (kind == Kind::kSilent) {
    // The filler connects before listener_ is stored; if it fails, no listener is returned,
    // because a silent listener with an empty queue would still answer.
    listener.filler_ = UniqueFd(::socket(socketAddress.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.filler_.get() < 0 ||
        ::connect(listener.filler_.get(), reinterpret_cast<const sockaddr*>(&socketAddress),
                  lengthOf(socketAddress)) != 0) {
      return std::nullopt;
    }
  }
  listener.listener_ = std::move(fd);
  return listener;
}

bool LoopbackListener::hasPendingConnection() const {
  pollfd readable{listener_.get(), POLLIN, 0};
  // A zero timeout makes poll return at once; on a listening socket, POLLIN means a completed
  // connection is waiting to be accepted.
  return ::poll(&readable, 1, 0) == 1;
}

std::optional<std::uint16_t> closedLoopbackPort(const std::string& address) {
  auto bound = bindLoopback(address);
  if (!bound) return std::nullopt;
  // The bound socket closes when bound goes out of scope, so nothing listens on the returned port.
  return portOf(bound->second);
}

}  // namespace korvo::platform::testing
