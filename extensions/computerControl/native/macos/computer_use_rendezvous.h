// What the computer-use provider needs of the platform to find the
// computer-use app and connect to it: the running application by bundle
// identifier, a Mach receive port with a send right, the blocking wait for
// the app's listener endpoint on that port and the blocking Apple event
// carrying the port, the rendezvous queue they run on, and the connection to
// the endpoint. The provider calls the blocking two on the rendezvous queue,
// everything else on the main thread. Tests script it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "extensions/computerControl/native/macos/korvo_remote_hosted_pip_host_xpc_protocol.h"
#include "extensions/computerControl/native/macos/korvo_remote_hosted_pip_producer_xpc_protocol.h"

namespace korvo::computer_control {

// The receive right of one rendezvous. Its name travels in the Apple event;
// invalidating it ends the wait for the endpoint at once.
class RendezvousPort {
 public:
  virtual ~RendezvousPort() = default;
  // 0 when no right could be allocated, or once the port is invalidated.
  virtual std::uint32_t name() const = 0;
  virtual void invalidate() = 0;
};

// The app's listener endpoint, as the rendezvous message brought it.
class ProducerEndpoint {
 public:
  virtual ~ProducerEndpoint() = default;
};

// The connection to the app: the host protocol exported, the producer
// protocol called. Made suspended.
class ProducerConnection {
 public:
  virtual ~ProducerConnection() = default;
  // Runs, on the connection's queue, when the connection is interrupted or
  // invalidated. Set before resume().
  virtual void setLossHandler(std::function<void()> handler) = 0;
  virtual void resume() = 0;
  virtual void invalidate() = 0;
  // The app's producer object, through a proxy whose error handler does
  // nothing: a failed call is never answered. Any thread.
  virtual KorvoRemoteHostedPIPProducerXPCProtocol& remoteObjectProxy() = 0;
};

class ComputerUseRendezvous {
 public:
  virtual ~ComputerUseRendezvous() = default;

  // The first running application with that bundle identifier.
  virtual std::optional<pid_t> runningApplicationProcessIdentifier(const std::string& bundleIdentifier) = 0;
  // A new port; null when none can be made.
  virtual std::shared_ptr<RendezvousPort> makeReceivePort() = 0;
  // Inserts a send right under the port's own name; false when that fails.
  virtual bool insertSendRight(std::uint32_t name) = 0;
  // Queues `block` on the rendezvous queue, where it may block as long as it
  // likes; false when it cannot be queued.
  virtual bool dispatchRendezvous(std::function<void()> block) = 0;

  // Rendezvous queue: waits up to `bound` on `port` for the XPC-pipe message
  // of `sender` (a process of this user) holding the app's listener
  // endpoint, and replies to it; null on any failure.
  virtual std::shared_ptr<ProducerEndpoint> receiveEndpoint(RendezvousPort& port, pid_t sender,
                                                            std::chrono::seconds bound) = 0;
  // Rendezvous queue: sends `process` the Apple event carrying a send right
  // to the port `portName` and waits for its reply; true when a reply came
  // without an error. Invalidating the port ends the wait at once, false:
  // an attempt given up leaves no send behind.
  virtual bool sendRendezvousEvent(pid_t process, std::uint32_t portName, std::uint32_t options,
                                   std::chrono::seconds timeout) = 0;

  // A connection to `endpoint` that takes host-protocol calls only from
  // `peer`, exporting `exportedObject` (held weakly: once it is gone, calls
  // are answered false); null when the system has nothing left to make one
  // with for now.
  virtual std::shared_ptr<ProducerConnection> makeConnection(
      const ProducerEndpoint& endpoint, pid_t peer,
      std::weak_ptr<KorvoRemoteHostedPIPHostXPCProtocol> exportedObject) = 0;
};

}  // namespace korvo::computer_control
