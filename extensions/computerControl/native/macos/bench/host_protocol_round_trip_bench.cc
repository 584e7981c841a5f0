// What a host-protocol call of the computer-use app costs over the XPC
// stand-in: one prepare and one complete, each answered, as the app sends
// them for every resize of a presentation, against two bare round trips of a
// message over a socket pair to an echoing thread, timed side by side in the
// same iterations. "ratio" is the pair's time over the bare round trips';
// "p99_us" the 99th percentile of the pair.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "extensions/computerControl/native/macos/korvo_remote_hosted_pip_host_xpc_protocol.h"
#include "platform/mach_port/mach_message.h"
#include "platform/xpc/xpc_listener.h"

namespace korvo::computer_control {
namespace {

using Clock = std::chrono::steady_clock;
using platform::NSXPCConnection;

// A host that answers every call true at once.
class AnsweringHost final : public KorvoRemoteHostedPIPHostXPCProtocol {
 public:
  void publishPresentationWithID(const std::string&, const std::string&, const std::string&, std::uint32_t, double,
                                 double, Reply reply) override {
    reply(true);
  }
  void setSourceProcessIdentifier(std::int32_t, const std::string&, Reply reply) override { reply(true); }
  void prepareOperationWithPresentationID(const std::string&, std::uint64_t, const std::string&, std::uint32_t, double,
                                          double, const platform::XpcData&, Reply reply) override {
    reply(true);
  }
  void completeOperationWithPresentationID(const std::string&, std::uint64_t, Reply reply) override { reply(true); }
  void willEndStreamWithPresentationID(const std::string&, Reply reply) override { reply(true); }
  void invalidatePresentationWithID(const std::string&, Reply reply) override { reply(true); }
  void noteInteractionWithPresentationID(const std::string&, Reply reply) override { reply(true); }
  void setComputerUseCursorLocationWithX(double, double, bool, Reply reply) override { reply(true); }
};

// Counts answers and lets the benchmark wait for them.
class Answers {
 public:
  void add() {
    std::lock_guard lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  void waitFor(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return count_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

// Sends each message back as it comes, until the other end goes.
std::thread echo(int socket) {
  return std::thread([socket] {
    while (platform::waitForMessage(socket, -1, std::nullopt) == platform::WaitResult::kReadable) {
      auto received = platform::receiveMachMessage(socket);
      if (received.status == platform::ReceiveStatus::kClosed) return;
      if (received.status == platform::ReceiveStatus::kMessage) platform::sendMachMessage(socket, received.message.bytes);
    }
  });
}

void roundTrip(int socket, const std::string& bytes) {
  platform::sendMachMessage(socket, bytes);
  while (platform::waitForMessage(socket, -1, std::nullopt) == platform::WaitResult::kReadable &&
         platform::receiveMachMessage(socket).status != platform::ReceiveStatus::kMessage) {
  }
}

void BM_PrepareAndComplete(benchmark::State& state) {
  const auto host = std::make_shared<AnsweringHost>();
  auto listener = platform::NSXPCListener::anonymousListener();
  std::vector<std::shared_ptr<NSXPCConnection>> accepted;
  listener->setDelegate([&](const std::shared_ptr<NSXPCConnection>& connection) {
    connection->setExportedInterface(hostXPCProtocol().interface());
    connection->setExportedObject(hostXPCProtocol().exportedObject(host));
    connection->resume();
    accepted.push_back(connection);
    return true;
  });
  listener->resume();
  auto app = NSXPCConnection::initWithListenerEndpoint(*listener->endpoint());
  app->setRemoteObjectInterface(hostXPCProtocol().interface());
  app->resume();
  KorvoRemoteHostedPIPHostXPCProxy proxy(app->remoteObjectProxyWithErrorHandler([] {}));

  auto pair = platform::makeMessageSocketPair();
  std::thread echoing = echo(pair->second.get());
  // About the size of a prepare call on the wire.
  const std::string message(200, 'x');

  Answers answers;
  int expected = 0;
  std::vector<double> pairMicroseconds;
  Clock::duration pairs{}, references{};
  std::uint64_t operation = 0;
  for (auto _ : state) {
    const auto pairStart = Clock::now();
    proxy.prepareOperationWithPresentationID("p1", ++operation, "resize", 7, 1280, 800, {},
                                             [&](bool) { answers.add(); });
    proxy.completeOperationWithPresentationID("p1", operation, [&](bool) { answers.add(); });
    answers.waitFor(expected += 2);
    const auto referenceStart = Clock::now();
    roundTrip(pair->first.get(), message);
    roundTrip(pair->first.get(), message);
    const auto referenceEnd = Clock::now();
    pairs += referenceStart - pairStart;
    references += referenceEnd - referenceStart;
    pairMicroseconds.push_back(std::chrono::duration<double, std::micro>(referenceStart - pairStart).count());
  }
  std::sort(pairMicroseconds.begin(), pairMicroseconds.end());
  const auto perIteration = [&](Clock::duration total) {
    return std::chrono::duration<double, std::micro>(total).count() / static_cast<double>(state.iterations());
  };
  state.counters["pair_us"] = perIteration(pairs);
  state.counters["reference_us"] = perIteration(references);
  state.counters["ratio"] = perIteration(pairs) / perIteration(references);
  state.counters["p99_us"] = pairMicroseconds[pairMicroseconds.size() * 99 / 100];

  pair->first.reset();
  echoing.join();
  app->invalidate();
  for (const auto& connection : accepted) connection->invalidate();
}
BENCHMARK(BM_PrepareAndComplete)->UseRealTime();

}  // namespace
}  // namespace korvo::computer_control

BENCHMARK_MAIN();
