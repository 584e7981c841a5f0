// Test-only loopback peers for connection tests: one whose kernel completes
// every handshake (nobody accepts), and a silent one whose accept queue is
// already full, so that a new connection attempt gets no answer at all.
// Tests and the test control addon only; one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/unique_fd.h"

namespace korvo::platform::testing {

class LoopbackListener {
 public:
  enum class Kind { kAnswering, kSilent };

  // `address` is "127.0.0.1", "::1" or another loopback literal; nothing when
  // it cannot be bound or the silent queue could not be filled.
  static std::optional<LoopbackListener> open(const std::string& address, Kind kind);

  std::uint16_t port() const { return port_; }
  // A connection completed since open and not accepted. Never waits.
  // Answering listeners only: the silent one's filler is always pending.
  bool hasPendingConnection() const;

 private:
  LoopbackListener() = default;

  UniqueFd listener_;
  UniqueFd filler_;
  std::uint16_t port_ = 0;
};

// A loopback port that nothing listens on (bound once, then closed).
std::optional<std::uint16_t> closedLoopbackPort(const std::string& address);

}  // namespace korvo::platform::testing
