// Test-only control of the XPC stand-in: small buffers for the connections
// this process makes, so that a few messages fill what a peer that does not
// read leaves unsent. Tests only, any thread; production code never
// includes it.
#pragma once

#include <cstddef>

namespace korvo::platform::testing {

// Connections made from now on send about `socketBytes` ahead of their
// peer's reading and queue at most `queuedBytes` more, and stop reading
// while calls of the peer holding `receivedBytes` wait for their answers; 0
// keeps the usual amount. Kept until changed again.
void setXpcConnectionBufferSizes(int socketBytes, std::size_t queuedBytes, std::size_t receivedBytes = 0);

}  // namespace korvo::platform::testing
