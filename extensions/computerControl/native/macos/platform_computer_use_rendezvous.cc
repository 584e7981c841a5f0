/*
 * Carries out each step of the rendezvous with the computer-use app on the platform's primitives.
 * A receive port is made and wrapped as Port; a send right is inserted for its name, and the name
 * goes into an Apple event addressed to the app's process; receiveEndpoint waits on the port for
 * an XPC-pipe message from that process, turns the endpoint in it into a listener endpoint and
 * replies; makeConnection opens an XPC connection to it with both protocols. The three wrappers
 * let the provider hold ports, endpoints and connections only through the abstract types, and the
 * methods downcast them back.
 */
#include "extensions/computerControl/native/macos/platform_computer_use_rendezvous.h"

#include <cstring>

#include "platform/apple_events/apple_event_descriptor.h"
#include "platform/mach_port/mach_port.h"
#include "platform/runloop/global_queue.h"
#include "platform/runtime_dirs/peer_credentials.h"
#include "platform/workspace/running_application.h"
#include "platform/xpc/xpc_connection.h"
#include "platform/xpc/xpc_listener_endpoint.h"
#include "platform/xpc/xpc_pipe.h"

namespace korvo::computer_control {
namespace {

using platform::FourCharCode;
using platform::fourCharCode;
using platform::NSAppleEventDescriptor;

// Class and ID of the rendezvous event, packed into four-character codes at compile time.
constexpr FourCharCode kRendezvousEventClass = fourCharCode("KCUA");
constexpr FourCharCode kRendezvousEventID = fourCharCode("PiPB");
// Key under which the app's XPC-pipe message holds its endpoint; without it receiveEndpoint
// returns nothing.
constexpr char kEndpointKey[] = "endpoint";
// Looked up by name: neither is part of the classes' public face.
constexpr char kSetEndpointSelector[] = "_setEndpoint:";
constexpr char kSendEventSelector[] = "sendEventWithOptions:timeout:error:";

// Wraps a Mach port as the RendezvousPort the provider holds; receiveEndpoint downcasts back to it
// to reach the receive right.
class Port final : public RendezvousPort {
 public:
  explicit Port(std::shared_ptr<platform::MachPort> port) : port_(std::move(port)) {}
  std::uint32_t name() const override { return port_->machPort(); }
  // The provider invalidates the port to end an attempt, and relies on this to end a wait still
  // under way on it.
  void invalidate() override { port_->invalidate(); }
  // Dereferences receiveRight() unchecked, so the MachPort must still hold its receive right here.
  platform::MachReceiveRight& right() const { return *port_->receiveRight(); }

 private:
  std::shared_ptr<platform::MachPort> port_;
};

// Keeps the listener endpoint as the opaque ProducerEndpoint the provider passes back into
// makeConnection.
class Endpoint final : public ProducerEndpoint {
 public:
  explicit Endpoint(std::shared_ptr<platform::NSXPCListenerEndpoint> object) : object_(std::move(object)) {}
  const platform::NSXPCListenerEndpoint& object() const { return *object_; }

 private:
  std::shared_ptr<platform::NSXPCListenerEndpoint> object_;
};

// The provider's ProducerConnection: the loss handler, resume and invalidate go straight to the
// XPC connection, and remoteObjectProxy returns the producer proxy.
class Connection final : public ProducerConnection {
 public:
  // proxy_ is built from connection_ in the initializer list, which works because connection_ is
  // declared first and so is set first; the proxy's error handler does nothing.
  explicit Connection(std::shared_ptr<platform::NSXPCConnection> connection)
      : connection_(std::move(connection)), proxy_(connection_->remoteObjectProxyWithErrorHandler([] {})) {}

  // An endpoint's connection is never interrupted, only invalidated.
  void setLossHandler(std::function<void()> handler) override {
    connection_->setInvalidationHandler(std::move(handler));
  }
  void resume() override { connection_->resume(); }
  void invalidate() override { connection_->invalidate(); }
  KorvoRemoteHostedPIPProducerXPCProtocol& remoteObjectProxy() override { return proxy_; }

 private:
  std::shared_ptr<platform::NSXPCConnection> connection_;
  KorvoRemoteHostedPIPProducerXPCProxy proxy_;
};

}  // namespace

// Takes the first of the running instances with that bundle identifier, in the order the platform
// lists them; with none running the caller gets nullopt.
std::optional<pid_t> PlatformComputerUseRendezvous::runningApplicationProcessIdentifier(
    const std::string& bundleIdentifier) {
  const auto running = platform::RunningApplication::runningApplicationsWithBundleIdentifier(bundleIdentifier);
  if (running.empty()) return std::nullopt;
  return running.front().processIdentifier();
}

std::shared_ptr<RendezvousPort> PlatformComputerUseRendezvous::makeReceivePort() {
  // A failed allocation gives null rather than an empty wrapper.
  auto port = platform::MachPort::port();
  return port ? std::make_shared<Port>(std::move(port)) : nullptr;
}

bool PlatformComputerUseRendezvous::insertSendRight(std::uint32_t name) {
  // Any result but success counts as failure; the caller gets no error code.
  return platform::machPortInsertSendRight(name) == platform::KernReturn::kSuccess;
}

bool PlatformComputerUseRendezvous::dispatchRendezvous(std::function<void()> block) {
  // False when dispatchGlobalAsync reports that the block was not queued.
  return platform::dispatchGlobalAsync(std::move(block));
}

std::shared_ptr<ProducerEndpoint> PlatformComputerUseRendezvous::receiveEndpoint(RendezvousPort& port, pid_t sender,
                                                                                 std::chrono::seconds bound) {
  // Only a Port made here has a receive right to wait on; any other RendezvousPort yields no
  // endpoint.
  auto* platformPort = dynamic_cast<Port*>(&port);
  if (platformPort == nullptr) return nullptr;
  // Blocks this thread until a message arrives or the deadline passes; with the provider's
  // kEndpointWait of 2 × 15 = 30 seconds, the deadline is 30 seconds after this call.
  auto received = platform::xpcPipeReceive(platformPort->right(), std::chrono::steady_clock::now() + bound);
  // A timeout or error comes back as another alternative of the variant, which leaves message
  // null.
  auto* message = std::get_if<platform::XpcPipeMessage>(&received);
  // Whoever else holds the send right is not the app we addressed.
  if (message == nullptr || !platform::isOurUsersProcess(message->sender, sender)) return nullptr;
  // The message must carry an XPC endpoint under kEndpointKey; any other shape ends the wait with
  // nothing.
  const auto* endpoint = platform::xpcDictionaryGet<platform::XpcEndpoint>(message->body, kEndpointKey);
  if (endpoint == nullptr) return nullptr;
  const auto listenerEndpoint = platform::NSXPCListenerEndpoint::make();
  if (!listenerEndpoint) return nullptr;
  if (listenerEndpoint->respondsToSelector(kSetEndpointSelector)) {
    listenerEndpoint->method<platform::SetEndpointSelector>(kSetEndpointSelector)(*endpoint);
  }
  // A reply is created for the app's message and sent before the endpoint is returned; if either
  // step fails the endpoint is dropped.
  const auto reply = platform::xpcDictionaryCreateReply(*message);
  if (!reply || !platform::xpcPipeRoutineReply(*reply)) return nullptr;
  return std::make_shared<Endpoint>(listenerEndpoint);
}

bool PlatformComputerUseRendezvous::sendRendezvousEvent(pid_t process, std::uint32_t portName, std::uint32_t options,
                                                        std::chrono::seconds timeout) {
  // The event is addressed by process identifier, so it goes to the instance found by
  // runningApplicationProcessIdentifier rather than any instance of the bundle.
  const auto target = NSAppleEventDescriptor::descriptorWithProcessIdentifier(process);
  const auto event = target ? NSAppleEventDescriptor::appleEventWithEventClass(
                                  kRendezvousEventClass, kRendezvousEventID, *target,
                                  platform::kAutoGenerateReturnID, platform::kAnyTransactionID)
                            : nullptr;
  // The descriptor's data is exactly the four bytes of the 32-bit name.
  std::uint8_t name[sizeof portName];
  std::memcpy(name, &portName, sizeof portName);  // the machine's byte order
  const auto port = NSAppleEventDescriptor::descriptorWithDescriptorType(platform::kTypeMachPort, name);
  // A null target, event or port descriptor, or an event that cannot send, fails here before
  // anything is sent.
  if (!event || !port || !event->respondsToSelector(kSendEventSelector)) return false;
  // Putting the port in the reply-port attribute is how the app gets the send right it answers on.
  event->setAttributeDescriptor(port, platform::kKeyReplyPortAttribute);
  int error = platform::kNoErr;
  // A synchronous send: with the provider's options and 15-second kSendTimeout, this call can
  // block its thread up to 15 seconds waiting for the reply event.
  const auto reply = event->method<platform::SendEventSelector>(kSendEventSelector)(
      options, static_cast<double>(timeout.count()), &error);
  // Success needs both a reply event and no error code; a reply with an error still counts as
  // failure.
  return reply && error == platform::kNoErr;
}

std::shared_ptr<ProducerConnection> PlatformComputerUseRendezvous::makeConnection(
    const ProducerEndpoint& endpoint, pid_t peer, std::weak_ptr<KorvoRemoteHostedPIPHostXPCProtocol> exportedObject) {
  // dynamic_cast on a reference throws std::bad_cast when the endpoint is not an Endpoint made by
  // receiveEndpoint.
  const auto& object = dynamic_cast<const Endpoint&>(endpoint).object();
  auto connection = platform::NSXPCConnection::initWithListenerEndpoint(object);
  if (!connection) return nullptr;
  // The remote side speaks the producer protocol and this side exports the host protocol; both
  // descriptions are the shared statics.
  connection->setRemoteObjectInterface(producerXPCProtocol().interface());
  connection->setExportedInterface(hostXPCProtocol().interface());
  // The exported object stays weak, so the connection does not keep the provider's protocol object
  // alive.
  connection->setExportedObject(hostXPCProtocol().exportedObject(std::move(exportedObject)));
  // The counterpart of a code-signing requirement: only the app we addressed.
  connection->setPeerProcessRequirement(peer);
  // Returned before resume; the caller sets its loss handler and then calls resume.
  return std::make_shared<Connection>(std::move(connection));
}

}  // namespace korvo::computer_control
