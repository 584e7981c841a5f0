// The stand-in computer-use app: registers under its bundle identifier,
// answers the host's rendezvous Apple event by sending its listener endpoint
// to the port the event carries, serves the producer protocol on the
// connections made to that endpoint, and calls the host protocol when a
// command on standard input tells it to. Options make it refuse or ignore
// the event, send a malformed rendezvous message, or leave the message or the
// listener to a delegate process. A test and walkthrough tool; the main
// thread drives it, connection queues report to it.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/apple_events/apple_event_descriptor.h"
#include "platform/workspace/application_registration.h"
#include "platform/xpc/xpc_connection.h"
#include "platform/xpc/xpc_listener.h"
#include "tools/computer-use-app/delegate_process.h"
#include "tools/computer-use-app/spoken_producer.h"

namespace korvo::computer_use_app {

struct AppOptions {
  std::string bundleIdentifier = "com.korvo.computeruse";
  bool refuseEvent = false;          // the event is answered with an error
  bool ignoreEvent = false;          // the event is never answered
  bool malformedRendezvous = false;  // the message holds a string where the endpoint goes
  bool delegateRendezvous = false;   // the delegate sends the message
};

class ComputerUseApp : public std::enable_shared_from_this<ComputerUseApp> {
 public:
  // Registered and taking events, or why not. With a delegate that serves
  // the listener, its endpoint is the one handed out.
  static std::variant<std::shared_ptr<ComputerUseApp>, std::string> start(AppOptions options,
                                                                           DelegateProcess* delegate);
  ~ComputerUseApp();

  // One line of the control protocol; false for "quit". Each call to the host
  // says "reply COMMAND true|false" when answered, "error COMMAND" when it
  // fails, "error COMMAND not connected" without a connection:
  //   publish PRESENTATION THREAD TURN CONTEXT WIDTH HEIGHT  ("-" for an empty turn)
  //   source-pid PRESENTATION PID
  //   prepare PRESENTATION OPERATION KIND CONTEXT WIDTH HEIGHT
  //   complete PRESENTATION OPERATION
  //   will-end PRESENTATION
  //   invalidate PRESENTATION
  //   interaction PRESENTATION
  //   cursor X Y 0|1
  //   stall SECONDS  (a cursor call whose reply holds the connection's queue
  //                   that long, as an app whose reply thread is busy)
  //   quit
  // Anything else says "unknown LINE".
  bool handleCommand(std::string_view line);

 private:
  ComputerUseApp(AppOptions options, platform::ApplicationRegistration registration, DelegateProcess* delegate);

  // Main thread: says "event", and unless refusing or ignoring it answers and
  // sends the rendezvous message from another thread.
  bool answerEvent(const platform::NSAppleEventDescriptor& event, platform::NSAppleEventDescriptor& reply);
  // Says "rendezvous replied" or "rendezvous failed".
  void sendRendezvous(std::uint32_t portName);
  // On the listener's queue: the newest connection is the one commands use.
  bool accept(const std::shared_ptr<platform::NSXPCConnection>& connection);
  std::shared_ptr<platform::NSXPCConnection> currentConnection();

  AppOptions options_;
  platform::ApplicationRegistration registration_;
  DelegateProcess* delegate_;
  std::shared_ptr<SpokenProducer> producer_ = std::make_shared<SpokenProducer>("");
  std::unique_ptr<platform::NSXPCListener> listener_;
  platform::XpcEndpoint endpoint_;
  std::mutex mutex_;
  std::shared_ptr<platform::NSXPCConnection> connection_;
};

}  // namespace korvo::computer_use_app
