// Inside the network stand-in: what its testing side sets and connections
// consult: the Local Network denials, a diversion that takes the place of real
// sockets, and the loopback guard. Only platform/network and its testing side
// include it; any thread.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/network/host.h"

namespace korvo::platform::network_state {

// The user's Local Network decisions, by address (the port does not matter).
void denyLocalNetworkAccess(Host destination);
void allowAllLocalNetworkAccess();
bool isLocalNetworkAccessDenied(const Host& destination);

// Takes the place of the network: a connection hands it its destination
// instead of opening a socket. An empty one gives the network back.
using Diversion = std::function<void(const Host& host, std::uint16_t port)>;
void setDiversion(Diversion diversion);

// Keeps real connections on loopback for the rest of the process. The guard is
// also on when the process starts with KORVO_NETWORK_LOOPBACK_ONLY=1 (read
// once, here only): runs of the installed addons that must never reach another
// host (the walkthrough, the node suites) set it.
void guardLoopbackOnly();

enum class Route {
  kSocket,    // a real connection
  kDiverted,  // the diversion took the destination
  kRefused,   // the loopback guard stopped a destination off loopback
};
// Where a connection whose path is satisfied goes, diverting it when a
// diversion is set.
Route routeConnection(const Host& host, std::uint16_t port);

}  // namespace korvo::platform::network_state
