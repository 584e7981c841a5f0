// Inside the network stand-in: where connections go. Real sockets by default;
// tests record instead, or keep real connections on loopback. Set through
// testing/network_testing.h; read by Connection on its queue; any thread.
#pragma once

#include <cstdint>

#include "platform/network/host.h"

namespace korvo::platform {

enum class ConnectorMode {
  kReal,       // a non-blocking TCP connect
  kRecording,  // notes the destination and stays preparing; touches no network
};

ConnectorMode connectorMode();
void recordDestination(const Host& host, std::uint16_t port);

// True once a test asked for it, or when the process started with
// KORVO_NETWORK_LOOPBACK_ONLY=1 (read at the first connection). Then a real
// connection to anything but 127.0.0.0/8 or ::1 fails without a socket.
bool realConnectionsLoopbackOnly();

}  // namespace korvo::platform
