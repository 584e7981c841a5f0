/*
 * Starts from the default buffer settings, always sets the socket size, overrides the other two
 * only when nonzero, and installs the result for connections made afterwards.
 */
#include "platform/xpc/testing/xpc_testing.h"

#include "platform/xpc/xpc_connection_buffers.h"

namespace korvo::platform::testing {

void setXpcConnectionBufferSizes(int socketBytes, std::size_t queuedBytes, std::size_t receivedBytes) {
  XpcConnectionBuffers buffers;
  buffers.socketSendBytes = socketBytes;
  if (queuedBytes != 0) buffers.sendQueueBytes = queuedBytes;
  if (receivedBytes != 0) buffers.receivedWorkBytes = receivedBytes;
  platform::setXpcConnectionBuffers(buffers);
}

}  // namespace korvo::platform::testing
