/*
 * Holds the connection buffer settings shared by the whole process behind one mutex; each read
 * returns a copy taken under it.
 */
#include "platform/xpc/xpc_connection_buffers.h"

#include <mutex>

namespace korvo::platform {
namespace {

std::mutex buffers_mutex;
XpcConnectionBuffers buffers;

}  // namespace

XpcConnectionBuffers xpcConnectionBuffers() {
  std::lock_guard lock(buffers_mutex);
  return buffers;
}

void setXpcConnectionBuffers(XpcConnectionBuffers changed) {
  std::lock_guard lock(buffers_mutex);
  buffers = changed;
}

}  // namespace korvo::platform
