// Inside the XPC stand-in: how much a connection's socket and its send queue
// hold, which its testing side changes (testing/xpc_testing.h). Only
// platform/xpc and its testing side include it; any thread.
#pragma once

#include <cstddef>

namespace korvo::platform {

struct XpcConnectionBuffers {
  // The socket's send buffer; 0 leaves the system's.
  int socketSendBytes = 0;
  // What may wait for a peer that does not read before the connection ends
  // as with a peer that stopped reading for good.
  std::size_t sendQueueBytes = std::size_t{32} << 20;
  // What the peer's calls may hold while they wait for their answers before
  // the connection stops reading, so that the peer's send queue holds the rest.
  std::size_t receivedWorkBytes = std::size_t{4} << 20;
};

// For the connections made from now on.
XpcConnectionBuffers xpcConnectionBuffers();
void setXpcConnectionBuffers(XpcConnectionBuffers buffers);

}  // namespace korvo::platform
