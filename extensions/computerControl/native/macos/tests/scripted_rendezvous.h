// A rendezvous the test scripts: which applications run, whether ports and
// send rights can be made, what each blocking call comes to, and when the
// blocks queued on the rendezvous queue run (only when the test says, in the
// order it says). It records what the provider asked of it. Tests only; one
// thread.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "extensions/computerControl/native/macos/computer_use_rendezvous.h"

namespace korvo::computer_control::testing {

class ScriptedPort final : public RendezvousPort {
 public:
  explicit ScriptedPort(std::uint32_t name) : name_(name) {}
  // Like a Mach port's: none once invalidated.
  std::uint32_t name() const override { return invalidated ? 0 : name_; }
  void invalidate() override { invalidated = true; }

  bool invalidated = false;

 private:
  std::uint32_t name_;
};

class ScriptedEndpoint final : public ProducerEndpoint {};

// The app's side of a connection: what the provider sent it, and the loss
// handler the test fires to play the app's end.
class ScriptedConnection final : public ProducerConnection, public KorvoRemoteHostedPIPProducerXPCProtocol {
 public:
  void setLossHandler(std::function<void()> handler) override { lossHandler = std::move(handler); }
  void resume() override { resumed = true; }
  void invalidate() override { ++invalidations; }
  KorvoRemoteHostedPIPProducerXPCProtocol& remoteObjectProxy() override { return *this; }

  void connectWithReply(Reply reply) override { connectReplies.push_back(std::move(reply)); }
  void setMaxDisplaySize(double size, Reply) override { maxDisplaySizes.push_back(size); }
  void performActionWithPresentationID(const std::string&, const std::string&, Reply) override {
    ADD_FAILURE() << "the host never asks for an action";
  }
  void didEndStreamWithPresentationID(const std::string&, Reply) override {
    ADD_FAILURE() << "the host never reports an ended stream";
  }

  pid_t peer = 0;
  std::weak_ptr<KorvoRemoteHostedPIPHostXPCProtocol> exported;
  std::function<void()> lossHandler;
  bool resumed = false;
  int invalidations = 0;
  std::vector<Reply> connectReplies;
  std::vector<double> maxDisplaySizes;
};

class ScriptedRendezvous final : public ComputerUseRendezvous {
 public:
  struct Send {
    pid_t process;
    std::uint32_t portName;
    std::uint32_t options;
    std::chrono::seconds timeout;
  };
  struct Receive {
    std::uint32_t portName;
    pid_t sender;
    std::chrono::seconds bound;
  };

  std::optional<pid_t> runningApplicationProcessIdentifier(const std::string& bundleIdentifier) override {
    ++lookups;
    const auto found = running.find(bundleIdentifier);
    return found == running.end() ? std::nullopt : std::optional(found->second);
  }
  std::shared_ptr<RendezvousPort> makeReceivePort() override {
    if (portsFail) return nullptr;
    auto port = std::make_shared<ScriptedPort>(nextPortName++);
    ports.push_back(port);
    return port;
  }
  bool insertSendRight(std::uint32_t name) override {
    sendRights.push_back(name);
    return !sendRightsFail;
  }
  bool dispatchRendezvous(std::function<void()> block) override {
    if (queueFull) return false;
    queued.push_back(std::move(block));
    return true;
  }
  std::shared_ptr<ProducerEndpoint> receiveEndpoint(RendezvousPort& port, pid_t sender,
                                                    std::chrono::seconds bound) override {
    receives.push_back({port.name(), sender, bound});
    return endpointArrives ? std::make_shared<ScriptedEndpoint>() : nullptr;
  }
  bool sendRendezvousEvent(pid_t process, std::uint32_t portName, std::uint32_t options,
                           std::chrono::seconds timeout) override {
    sends.push_back({process, portName, options, timeout});
    return appReplies;
  }
  std::shared_ptr<ProducerConnection> makeConnection(
      const ProducerEndpoint&, pid_t peer, std::weak_ptr<KorvoRemoteHostedPIPHostXPCProtocol> exported) override {
    if (connectionsFail) return nullptr;
    auto connection = std::make_shared<ScriptedConnection>();
    connection->peer = peer;
    connection->exported = std::move(exported);
    connections.push_back(connection);
    return connection;
  }

  // Runs the block queued `index`-th of those still queued (0: the oldest).
  void run(std::size_t index = 0) {
    ASSERT_LT(index, queued.size());
    auto block = std::move(queued[index]);
    queued.erase(queued.begin() + static_cast<std::ptrdiff_t>(index));
    block();
  }

  // The script.
  std::map<std::string, pid_t> running;
  bool portsFail = false;
  bool sendRightsFail = false;
  bool queueFull = false;
  bool endpointArrives = true;
  bool appReplies = true;
  bool connectionsFail = false;
  std::uint32_t nextPortName = 100;

  // What the provider did.
  int lookups = 0;
  std::vector<std::shared_ptr<ScriptedPort>> ports;
  std::vector<std::uint32_t> sendRights;
  std::deque<std::function<void()>> queued;
  std::vector<Receive> receives;
  std::vector<Send> sends;
  std::vector<std::shared_ptr<ScriptedConnection>> connections;
};

}  // namespace korvo::computer_control::testing
