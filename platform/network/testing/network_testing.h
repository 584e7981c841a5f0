// Test-only control of the network stand-in: record connections instead of
// making them, keep real ones on loopback, deny Local Network access. Tests
// and the test control addon only; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvo::platform::testing {

struct RecordedDestination {
  std::string host;
  std::uint16_t port;
  bool operator==(const RecordedDestination&) const = default;
};

// While on, connections note their destination and stay preparing, touching
// no network.
void setRecordingConnections(bool recording);
// In the order the connections started, since the last reset.
std::vector<RecordedDestination> recordedDestinations();

// For the rest of the process: no reset lifts it.
void restrictConnectionsToLoopback();

// Connections to `address` (any port) then wait with the path unsatisfied
// for Local Network denial, without a socket. False when `address` is not an
// IP literal.
bool denyLocalNetworkAccess(std::string_view address);
void allowAllLocalNetworkAccess();

// Real connections, nothing recorded, nothing denied.
void resetNetworkStandIn();

}  // namespace korvo::platform::testing
