// Test-only control of the network stand-in: record connections instead of
// making them, keep real ones on loopback, deny Local Network access, and set
// the OS version. Tests and the test control addon only; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/network/connection_routing.h"
#include "platform/network/os_version.h"

namespace korvo::platform::testing {

struct RecordedDestination {
  std::string host;
  std::uint16_t port;
  bool operator==(const RecordedDestination&) const = default;
};

void setConnectorMode(ConnectorMode mode);
// In the order the connections started, since the last reset.
std::vector<RecordedDestination> recordedDestinations();

// For the rest of the process: no reset lifts it.
void restrictConnectionsToLoopback();

// Connections to `address` (any port) then wait with the path unsatisfied
// for Local Network denial, without a socket. False when `address` is not an
// IP literal.
bool denyLocalNetworkAccess(std::string_view address);
void allowAllLocalNetworkAccess();

void setOperatingSystemVersion(OperatingSystemVersion version);

// Real connector, nothing recorded, nothing denied, version 15.0.0.
void resetNetworkStandIn();

}  // namespace korvo::platform::testing
