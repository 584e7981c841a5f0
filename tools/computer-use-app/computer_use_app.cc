/*
 * Runs the app's side of a rendezvous. start registers the process, takes an endpoint from the
 * delegate's listener or from an anonymous listener of its own, and installs an Apple event
 * handler. When that event arrives, answerEvent takes the reply port from it, and sendRendezvous
 * then sends the endpoint through that port on a global queue. Each connection the host makes to
 * the listener goes through accept, which keeps the newest one in connection_ under mutex_.
 * handleCommand turns standard-input lines into host-protocol calls on that connection, and the
 * listener and event handlers hold the app only weakly.
 */
#include "tools/computer-use-app/computer_use_app.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "extensions/computerControl/native/macos/korvo_remote_hosted_pip_host_xpc_protocol.h"
#include "extensions/computerControl/native/macos/korvo_remote_hosted_pip_producer_xpc_protocol.h"
#include "platform/apple_events/apple_event_manager.h"
#include "platform/mach_port/mach_port.h"
#include "platform/runloop/global_queue.h"
#include "platform/xpc/xpc_pipe.h"
#include "tools/support/stdin_commands.h"

namespace korvo::computer_use_app {
namespace {

using namespace std::chrono_literals;
using computer_control::KorvoRemoteHostedPIPHostXPCProxy;
using platform::NSAppleEventDescriptor;
using tools::say;

// The event class and ID that start registers the handler under; only events matching both reach
// answerEvent.
constexpr platform::FourCharCode kEventClass = platform::fourCharCode("KCUA");
constexpr platform::FourCharCode kEventID = platform::fourCharCode("PiPB");
// userCanceledErr: what an app that declines says.
constexpr int kRefusal = -128;

// Splits on any whitespace, so runs of blanks count as one break and no word is ever empty; a
// blank line gives an empty vector.
std::vector<std::string> wordsOf(std::string_view line) {
  std::istringstream stream{std::string(line)};
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// Both parse leniently: text that is not a number gives 0 and trailing characters are dropped,
// e.g. "12px" gives 12, so a bad argument still produces a call rather than an error.
double number(const std::string& word) { return std::strtod(word.c_str(), nullptr); }
std::uint64_t unsignedNumber(const std::string& word) { return std::strtoull(word.c_str(), nullptr, 10); }

}  // namespace

std::variant<std::shared_ptr<ComputerUseApp>, std::string> ComputerUseApp::start(AppOptions options,
                                                                                  DelegateProcess* delegate) {
  // If registration fails, nothing else is created and the caller gets the error text.
  auto registration = platform::ApplicationRegistration::registerCurrentProcess(options.bundleIdentifier);
  if (!registration) return "cannot register: " + registration.error().message();
  // Built with new because the constructor is private, which make_shared cannot reach.
  std::shared_ptr<ComputerUseApp> app(new ComputerUseApp(std::move(options), std::move(*registration), delegate));
  // When the delegate serves the listener, this process creates none, so accept never runs here
  // and every host command reports "not connected".
  if (delegate != nullptr && delegate->listenerEndpoint()) {
    app->endpoint_ = *delegate->listenerEndpoint();
  } else {
    app->listener_ = platform::NSXPCListener::anonymousListener();
    const auto endpoint = app->listener_ ? app->listener_->endpoint() : nullptr;
    if (!endpoint) return "no listener";
    app->endpoint_ = *endpoint->endpoint();
    // The handler holds the app weakly so the listener does not keep it alive; once the app is
    // gone, each new connection is rejected.
    app->listener_->setDelegate([weak = std::weak_ptr(app)](const std::shared_ptr<platform::NSXPCConnection>& c) {
      const auto self = weak.lock();
      return self && self->accept(c);
    });
    app->listener_->resume();
  }
  auto& events = platform::AppleEventManager::shared();
  events.setEventHandler(kEventClass, kEventID,
                         [weak = std::weak_ptr(app)](const NSAppleEventDescriptor& event, NSAppleEventDescriptor& reply) {
                           const auto self = weak.lock();
                           return self && self->answerEvent(event, reply);
                         });
  // On failure the app built so far is dropped here, and its destructor stops the shared event
  // manager.
  if (auto failed = events.listen()) return "cannot take events: " + failed->message();
  return app;
}

ComputerUseApp::ComputerUseApp(AppOptions options, platform::ApplicationRegistration registration,
                               DelegateProcess* delegate)
    : options_(std::move(options)), registration_(std::move(registration)), delegate_(delegate) {}

ComputerUseApp::~ComputerUseApp() {
  // Stops event delivery before invalidating the connection, whose invalidation handler then finds
  // the app already gone through its weak pointer.
  platform::AppleEventManager::shared().stop();
  if (const auto connection = currentConnection()) connection->invalidate();
}

bool ComputerUseApp::answerEvent(const NSAppleEventDescriptor& event, NSAppleEventDescriptor& reply) {
  say("event " + std::to_string(event.returnID()));
  // The sender's reply port arrives as an attribute of the event; without it there is nowhere to
  // send the endpoint, so the event is refused as with refuseEvent.
  const auto port = event.attributeDescriptorForKeyword(platform::kKeyReplyPortAttribute);
  const auto name = port ? port->int32Value() : std::nullopt;
  if (options_.ignoreEvent || options_.refuseEvent || !name) {
    // The name is released here because sendRendezvous, which releases it otherwise, will not run
    // on these paths.
    if (name) platform::machPortDeallocate(static_cast<std::uint32_t>(*name));
    // Unanswered, the sender waits until its own timeout.
    if (options_.ignoreEvent) return false;
    // Refusing puts error number -128 in the reply and returns true so that reply goes back at
    // once.
    reply.setParamDescriptor(NSAppleEventDescriptor::descriptorWithInt32(kRefusal), platform::kKeyErrorNumber);
    return true;
  }
  // The host waits for the endpoint while it waits for this reply.
  platform::dispatchGlobalAsync(
      [self = shared_from_this(), name = static_cast<std::uint32_t>(*name)] { self->sendRendezvous(name); });
  return true;
}

void ComputerUseApp::sendRendezvous(std::uint32_t portName) {
  // If no send right can be made from the name, nothing is sent and only the name is released.
  const auto right = platform::machPortSendRight(portName);
  // The delegate path needs both the option and a delegate; with delegateRendezvous but no
  // delegate, this process sends the message itself.
  if (right && options_.delegateRendezvous && delegate_ != nullptr) {
    delegate_->sendRendezvous(right->get(), endpoint_);
  } else if (right) {
    const platform::XpcDictionary message{
        {"endpoint", options_.malformedRendezvous ? platform::XpcObject("no endpoint") : platform::XpcObject(endpoint_)}};
    // Waits up to 10 seconds; any outcome other than a dictionary reply, a timeout included, is
    // reported as failed.
    const auto reply = platform::xpcPipeRoutine(right->get(), message, std::chrono::steady_clock::now() + 10s);
    say(std::holds_alternative<platform::XpcDictionary>(reply) ? "rendezvous replied" : "rendezvous failed");
  }
  // Released on every path, including after the delegate has been handed the right.
  platform::machPortDeallocate(portName);
}

bool ComputerUseApp::accept(const std::shared_ptr<platform::NSXPCConnection>& connection) {
  // Every connection exports the same producer_, so all of them report through one SpokenProducer.
  connection->setExportedInterface(computer_control::producerXPCProtocol().interface());
  connection->setExportedObject(computer_control::producerXPCProtocol().exportedObject(producer_));
  connection->setRemoteObjectInterface(computer_control::hostXPCProtocol().interface());
  // Holds the connection weakly so its own handler does not keep it alive, and clears connection_
  // only if it still holds this connection, so an older connection closing leaves a newer one in
  // place.
  connection->setInvalidationHandler([weak = weak_from_this(), weakConnection = std::weak_ptr(connection)] {
    say("disconnected");
    const auto self = weak.lock();
    if (!self) return;
    std::lock_guard lock(self->mutex_);
    if (self->connection_ == weakConnection.lock()) self->connection_.reset();
  });
  {
    std::lock_guard lock(mutex_);
    // Replaces any earlier connection without invalidating it; commands use only this one.
    connection_ = connection;
  }
  // The interfaces, handler and connection_ are all set before resume starts message delivery.
  connection->resume();
  return true;
}

// Returns a copy taken under the lock, so a caller keeps the connection alive while using it even
// if the invalidation handler resets connection_ meanwhile.
std::shared_ptr<platform::NSXPCConnection> ComputerUseApp::currentConnection() {
  std::lock_guard lock(mutex_);
  return connection_;
}

bool ComputerUseApp::handleCommand(std::string_view line) {
  const auto words = wordsOf(line);
  // Blank lines are skipped and keep the command loop going.
  if (words.empty()) return true;
  const std::string& command = words[0];
  if (command == "quit") {
    say("ok quit");
    return false;
  }
  // The count must match exactly: publish with 5 or 7 arguments falls through to "unknown".
  const auto arguments = [&](std::size_t count) { return words.size() == count + 1; };
  using Call = std::function<void(KorvoRemoteHostedPIPHostXPCProxy&, KorvoRemoteHostedPIPHostXPCProxy::Reply)>;
  // The branch lambdas capture words by reference and run before handleCommand returns; the reply
  // callback instead copies command and stall, since it runs later on the connection's queue.
  Call call;
  // How long the reply waits on the connection's queue; only `stall` waits.
  std::chrono::duration<double> stall{0};
  if (command == "publish" && arguments(6)) {
    call = [&](auto& host, auto reply) {
      // A turn of "-" becomes empty, the only way to pass one. E.g. "publish p1 t1 - 2 640 480"
      // publishes p1 on thread t1 with an empty turn, context 2, size 640 by 480.
      host.publishPresentationWithID(words[1], words[2], words[3] == "-" ? "" : words[3],
                                     static_cast<std::uint32_t>(unsignedNumber(words[4])), number(words[5]),
                                     number(words[6]), std::move(reply));
    };
  } else if (command == "source-pid" && arguments(2)) {
    call = [&](auto& host, auto reply) {
      // The line gives PRESENTATION then PID, but the PID goes first in the call; a non-numeric
      // PID becomes 0.
      host.setSourceProcessIdentifier(std::atoi(words[2].c_str()), words[1], std::move(reply));
    };
  } else if (command == "prepare" && arguments(6)) {
    call = [&](auto& host, auto reply) {
      // The braces pass a default-constructed value for the parameter after the height.
      host.prepareOperationWithPresentationID(words[1], unsignedNumber(words[2]), words[3],
                                              static_cast<std::uint32_t>(unsignedNumber(words[4])), number(words[5]),
                                              number(words[6]), {}, std::move(reply));
    };
  } else if (command == "complete" && arguments(2)) {
    call = [&](auto& host, auto reply) {
      host.completeOperationWithPresentationID(words[1], unsignedNumber(words[2]), std::move(reply));
    };
  } else if (command == "will-end" && arguments(1)) {
    call = [&](auto& host, auto reply) { host.willEndStreamWithPresentationID(words[1], std::move(reply)); };
  } else if (command == "invalidate" && arguments(1)) {
    call = [&](auto& host, auto reply) { host.invalidatePresentationWithID(words[1], std::move(reply)); };
  } else if (command == "interaction" && arguments(1)) {
    call = [&](auto& host, auto reply) { host.noteInteractionWithPresentationID(words[1], std::move(reply)); };
  } else if (command == "cursor" && arguments(3)) {
    call = [&](auto& host, auto reply) {
      // Only the exact word "1" gives true; "true" or "2" give false.
      host.setComputerUseCursorLocationWithX(number(words[1]), number(words[2]), words[3] == "1", std::move(reply));
    };
  } else if (command == "stall" && arguments(1)) {
    // Negative values are clamped to zero; "stall 2.5" holds the reply for 2.5 seconds.
    stall = std::chrono::duration<double>(std::max(0.0, number(words[1])));
    // The call is an ordinary cursor move to 0,0 with false; only its reply callback differs.
    call = [](auto& host, auto reply) { host.setComputerUseCursorLocationWithX(0, 0, false, std::move(reply)); };
  } else {
    say("unknown " + std::string(line));
    return true;
  }
  // A line is parsed before the connection check, so a malformed line says "unknown" even while
  // disconnected.
  const auto connection = currentConnection();
  if (!connection) {
    say("error " + command + " not connected");
    return true;
  }
  // The error handler copies command so it can still name it after this function has returned.
  KorvoRemoteHostedPIPHostXPCProxy host(connection->remoteObjectProxyWithErrorHandler([command] { say("error " + command); }));
  call(host, [command, stall](bool answer) {
    // Replies come on the connection's queue: holding it holds every reply after this one.
    std::this_thread::sleep_for(stall);
    say("reply " + command + (answer ? " true" : " false"));
  });
  return true;
}

}  // namespace korvo::computer_use_app
