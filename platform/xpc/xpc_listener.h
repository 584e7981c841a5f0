// An anonymous XPC listener: no name anywhere, reachable only through its
// endpoint, which its owner hands to another process inside a message. Each
// connection made to the endpoint (by a process of this user) goes to the
// delegate, on the listener's own queue, which configures and resumes it to
// accept it; one this process has no queue for is refused, and its maker's
// end invalidated. Made, resumed and released on any one thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "common/unique_fd.h"
#include "platform/runloop/serial_queue.h"
#include "platform/xpc/xpc_connection.h"
#include "platform/xpc/xpc_listener_endpoint.h"

namespace korvo::platform {

class NSXPCListener {
 public:
  // True when the delegate resumed the connection; one it refuses is invalidated.
  using Delegate = std::function<bool(const std::shared_ptr<NSXPCConnection>& connection)>;

  // None when no socket or queue can be made.
  static std::unique_ptr<NSXPCListener> anonymousListener();
  // Stops listening; connections already made live on.
  ~NSXPCListener();
  NSXPCListener(const NSXPCListener&) = delete;
  NSXPCListener& operator=(const NSXPCListener&) = delete;

  // An endpoint object for it; null while the endpoint class is missing.
  std::shared_ptr<NSXPCListenerEndpoint> endpoint() const;
  void setDelegate(Delegate delegate);
  void resume();

 private:
  NSXPCListener(UniqueFd listening, UniqueFd endpointRight);
  void acceptAvailable();

  std::mutex mutex_;
  Delegate delegate_;
  UniqueFd listening_;
  std::shared_ptr<const UniqueFd> endpointRight_;
  SourceId source_ = SourceId::kNoSource;
  SerialQueue queue_{"xpc-listener"};
};

}  // namespace korvo::platform
