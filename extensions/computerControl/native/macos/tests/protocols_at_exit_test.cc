// The two protocols while the process exits: a connection's thread goes on
// delivering the peer's calls while exit's static destructors run, so the
// descriptions it looks them up in must still be there then.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "extensions/computerControl/native/macos/computer_use_connection_calls.h"
#include "extensions/computerControl/native/macos/korvo_remote_hosted_pip_host_xpc_protocol.h"
#include "extensions/computerControl/native/macos/korvo_remote_hosted_pip_producer_xpc_protocol.h"
#include "platform/xpc/xpc_listener.h"

namespace korvo::computer_control::testing {
namespace {

using namespace std::chrono_literals;
using platform::NSXPCConnection;
using platform::NSXPCListener;

class AnsweringProducer final : public KorvoRemoteHostedPIPProducerXPCProtocol {
 public:
  void connectWithReply(Reply reply) override { reply(true); }
  void setMaxDisplaySize(double, Reply reply) override { reply(true); }
  void performActionWithPresentationID(const std::string&, const std::string&, Reply reply) override { reply(true); }
  void didEndStreamWithPresentationID(const std::string&, Reply reply) override { reply(true); }
};

// Both sides of one connection in this process: the listener's side exports
// the producer protocol, the other the host protocol (calls without a sink,
// answered at once). Made once and never destroyed, as a live connection
// outlives exit.
struct BothSides {
  BothSides() {
    listener->setDelegate([this](const std::shared_ptr<NSXPCConnection>& connection) {
      connection->setExportedInterface(producerXPCProtocol().interface());
      connection->setExportedObject(producerXPCProtocol().exportedObject(producer));
      connection->setRemoteObjectInterface(hostXPCProtocol().interface());
      connection->resume();
      std::lock_guard lock(mutex);
      app = connection;
      changed.notify_all();
      return true;
    });
    listener->resume();
    host->setExportedInterface(hostXPCProtocol().interface());
    host->setExportedObject(hostXPCProtocol().exportedObject(hostCalls));
    host->setRemoteObjectInterface(producerXPCProtocol().interface());
    host->resume();
  }

  // One call each way; answers whether both replies came within `limit`.
  bool callBothWays(std::chrono::seconds limit) {
    std::unique_lock lock(mutex);
    if (!changed.wait_for(lock, limit, [&] { return app != nullptr; })) return false;
    const int before = replies;
    const auto counted = [this](bool) {
      std::lock_guard counting(mutex);
      ++replies;
      changed.notify_all();
    };
    KorvoRemoteHostedPIPHostXPCProxy(app->remoteObjectProxyWithErrorHandler({}))
        .setComputerUseCursorLocationWithX(1, 2, true, counted);
    KorvoRemoteHostedPIPProducerXPCProxy(host->remoteObjectProxyWithErrorHandler({})).connectWithReply(counted);
    return changed.wait_for(lock, limit, [&] { return replies == before + 2; });
  }

  std::shared_ptr<AnsweringProducer> producer = std::make_shared<AnsweringProducer>();
  std::shared_ptr<ComputerUseConnectionCalls> hostCalls =
      std::make_shared<ComputerUseConnectionCalls>(std::weak_ptr<ComputerUseConnectionCalls::Sink>(), nullptr);
  std::unique_ptr<NSXPCListener> listener = NSXPCListener::anonymousListener();
  std::shared_ptr<NSXPCConnection> host = NSXPCConnection::initWithListenerEndpoint(*listener->endpoint());
  std::mutex mutex;
  std::condition_variable changed;
  std::shared_ptr<NSXPCConnection> app;
  int replies = 0;
};

BothSides* sides = nullptr;

// Registered before either description is first made, so it runs after
// whatever destructors their statics registered.
void callAfterStaticDestructors() {
  if (sides->callBothWays(5s)) return;
  std::fputs("a call made while the process exits got no reply within 5 s\n", stderr);
  ::_exit(2);
}

void exitWhileConnected() {
  std::atexit(callAfterStaticDestructors);
  sides = new BothSides;
  if (!sides->callBothWays(5s)) {
    std::fputs("no reply before the exit\n", stderr);
    ::_exit(3);
  }
  std::exit(0);
}

TEST(ProtocolsAtExit, ConnectionsDeliverCallsWhileStaticDestructorsRun) {
  // A fresh process, where nothing made the descriptions before the handler.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exitWhileConnected(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace korvo::computer_control::testing
