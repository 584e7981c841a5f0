/*
 * Forks a child that stands in for the app, serving its listener or sending its rendezvous
 * message, linked to it by a socket pair that carries messages with rights. In the child,
 * runDelegate may drop to another user and, with servesListener, open an anonymous listener and
 * send its endpoint back. It then loops, answering each rendezvous message until the parent's end
 * closes. The parent's start waits up to 10 seconds for that endpoint, sendRendezvous writes a
 * port and an endpoint as a message's two rights, and the destructor closes the socket, then kills
 * and reaps the child.
 */
#include "tools/computer-use-app/delegate_process.h"

#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "extensions/computerControl/native/macos/korvo_remote_hosted_pip_host_xpc_protocol.h"
#include "extensions/computerControl/native/macos/korvo_remote_hosted_pip_producer_xpc_protocol.h"
#include "platform/mach_port/mach_message.h"
#include "platform/xpc/xpc_listener.h"
#include "platform/xpc/xpc_pipe.h"
#include "tools/computer-use-app/spoken_producer.h"
#include "tools/support/stdin_commands.h"

namespace korvo::computer_use_app {
namespace {

using namespace std::chrono_literals;
using platform::NSXPCConnection;

// The message bodies tell the two kinds apart; the child's loop acts only on the rendezvous one.
constexpr char kEndpointMessage[] = "endpoint";
constexpr char kRendezvousMessage[] = "rendezvous";

// Groups are cleared and set before setuid, since once the process leaves root the group calls are
// no longer permitted; the same number serves as group and user ID.
bool becomeUser(uid_t user) {
  return ::setgroups(0, nullptr) == 0 && ::setgid(static_cast<gid_t>(user)) == 0 && ::setuid(user) == 0;
}

// What the delegate's listener does with a connection: says what the host
// calls, and once connected publishes a presentation of its own.
bool acceptConnection(const std::shared_ptr<NSXPCConnection>& connection,
                      std::vector<std::shared_ptr<SpokenProducer>>& producers) {
  // The producer's callback holds the connection weakly: it never keeps the connection alive and
  // does nothing once it is gone.
  const std::weak_ptr<NSXPCConnection> weak = connection;
  auto producer = std::make_shared<SpokenProducer>("delegate ", [weak] {
    const auto live = weak.lock();
    if (!live) return;
    computer_control::KorvoRemoteHostedPIPHostXPCProxy host(
        live->remoteObjectProxyWithErrorHandler([] { tools::say("delegate publish error"); }));
    // Publishes presentation delegate-1 with context 1 at 640 by 480 and reports whether the host
    // accepted it.
    host.publishPresentationWithID("delegate-1", "thread-delegate", "", 1, 640, 480, [](bool published) {
      tools::say(std::string("delegate publish ") + (published ? "true" : "false"));
    });
  });
  connection->setExportedInterface(computer_control::producerXPCProtocol().interface());
  connection->setExportedObject(computer_control::producerXPCProtocol().exportedObject(producer));
  connection->setRemoteObjectInterface(computer_control::hostXPCProtocol().interface());
  connection->setInvalidationHandler([] { tools::say("delegate disconnected"); });
  // One producer per connection, kept for the child's lifetime and never removed.
  producers.push_back(std::move(producer));
  connection->resume();
  return true;
}

void sendRendezvous(platform::MachMessage& request) {
  // Expects exactly two rights, the reply port then the endpoint, as
  // DelegateProcess::sendRendezvous writes them; any other message is dropped without a word.
  if (request.rights.size() != 2) return;
  const platform::XpcDictionary message{
      {"endpoint", platform::XpcEndpoint{std::make_shared<const UniqueFd>(std::move(request.rights[1]))}}};
  const auto reply =
      platform::xpcPipeRoutine(request.rights[0].get(), message, std::chrono::steady_clock::now() + 10s);
  tools::say(std::holds_alternative<platform::XpcDictionary>(reply) ? "delegate rendezvous replied"
                                                                    : "delegate rendezvous failed");
}

[[noreturn]] void runDelegate(UniqueFd control, const DelegateOptions& options) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // Each failing step exits with its own code, 3 to 6, so the parent's status tells them apart.
  if (options.user && !becomeUser(*options.user)) ::_exit(3);
  std::mutex mutex;
  std::vector<std::shared_ptr<SpokenProducer>> producers;
  std::unique_ptr<platform::NSXPCListener> listener;
  if (options.servesListener) {
    listener = platform::NSXPCListener::anonymousListener();
    const auto endpoint = listener ? listener->endpoint() : nullptr;
    if (!endpoint) ::_exit(4);
    // Capturing locals by reference works because this function never returns; the mutex
    // serialises connections adding to producers.
    listener->setDelegate([&](const std::shared_ptr<NSXPCConnection>& connection) {
      std::lock_guard lock(mutex);
      return acceptConnection(connection, producers);
    });
    listener->resume();
    // The endpoint's right is the only right in the endpoint message, which start checks for.
    const int rights[] = {endpoint->endpoint()->right->get()};
    if (!platform::sendMachMessage(control.get(), kEndpointMessage, rights)) ::_exit(5);
  }
  for (;;) {
    // Waits with no deadline; any result but readable ends the child.
    if (platform::waitForMessage(control.get(), -1, std::nullopt) != platform::WaitResult::kReadable) ::_exit(6);
    auto received = platform::receiveMachMessage(control.get());
    if (received.status == platform::ReceiveStatus::kClosed) ::_exit(0);  // the app is gone
    // Other statuses and other message bodies are ignored and the loop waits again.
    if (received.status == platform::ReceiveStatus::kMessage && received.message.bytes == kRendezvousMessage) {
      sendRendezvous(received.message);
    }
  }
}

}  // namespace

std::variant<std::unique_ptr<DelegateProcess>, std::string> DelegateProcess::start(const DelegateOptions& options) {
  auto pair = platform::makeMessageSocketPair();
  if (!pair) return "no socket pair for the delegate";
  const pid_t pid = ::fork();
  if (pid < 0) return "cannot fork the delegate";
  // The child closes the parent's end and never returns from runDelegate.
  if (pid == 0) {
    pair->first.reset();
    runDelegate(std::move(pair->second), options);
  }
  // The parent closes the child's end, keeping only its own.
  pair->second.reset();
  std::unique_ptr<DelegateProcess> delegate(new DelegateProcess(pid, std::move(pair->first)));
  if (options.servesListener) {
    // Only with servesListener does start block, up to 10 seconds, for the endpoint; on failure,
    // returning the error drops delegate, whose destructor kills the child.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    if (platform::waitForMessage(delegate->control_.get(), -1, deadline) != platform::WaitResult::kReadable) {
      return "the delegate sent no endpoint";
    }
    auto received = platform::receiveMachMessage(delegate->control_.get());
    if (received.status != platform::ReceiveStatus::kMessage || received.message.rights.size() != 1) {
      return "the delegate sent no endpoint";
    }
    delegate->listenerEndpoint_ =
        platform::XpcEndpoint{std::make_shared<const UniqueFd>(std::move(received.message.rights[0]))};
  }
  return delegate;
}

DelegateProcess::~DelegateProcess() {
  // The socket is closed first, then the child is killed regardless and reaped so no zombie is
  // left.
  control_.reset();
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

bool DelegateProcess::sendRendezvous(int port, const platform::XpcEndpoint& endpoint) {
  // Port first and endpoint second, the order the child's sendRendezvous expects.
  const int rights[] = {port, endpoint.right->get()};
  return platform::sendMachMessage(control_.get(), kRendezvousMessage, rights);
}

}  // namespace korvo::computer_use_app
