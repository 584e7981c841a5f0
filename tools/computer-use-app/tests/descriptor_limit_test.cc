// The host and the app at their descriptor limits: what cannot be had fails
// that attempt or that connection, the process goes on, and the app is found
// and connected again once descriptors are free.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "common/testing/few_descriptors.h"
#include "common/testing/open_descriptors.h"
#include "platform/workspace/application_records.h"
#include "platform/workspace/process_status.h"
#include "tools/computer-use-app/tests/provider_and_app.h"

namespace korvo::computer_use_app::testing {
namespace {

using namespace std::chrono_literals;
using computer_control::PlatformComputerUseRendezvous;
using computer_control::ProducerConnection;
using korvo::testing::FewDescriptorsLeft;

bool isRunning(pid_t process) {
  const auto status = platform::readProcessStatus(process);
  return status && status->isRunning();
}

class DescriptorLimitTest : public ComputerUseAppTest {
 protected:
  // Connected once and stopped again, before any limit: the sanitizers'
  // type checks need descriptors of their own, once per type.
  AppProcess& launchAndConnectOnce() {
    auto& app = launch();
    hostAlone = korvo::testing::openDescriptorCount();
    provider->startProvider();
    EXPECT_TRUE(runUntil([&] { return app.saw("max-display-size 360"); }));
    provider->stopProvider();
    EXPECT_TRUE(runUntil([&] { return app.saw("disconnected"); }));
    return app;
  }

  // Everything the host's connections and attempts held has gone, also what
  // goes on threads of its own: the descriptors a test leaves are all there are.
  bool hostSettled() {
    return runUntil([this] { return korvo::testing::openDescriptorCount() <= hostAlone; }, 5s);
  }

  // Runs the main loop for `period`, whatever happens.
  void runFor(std::chrono::milliseconds period) {
    runUntil([] { return false; }, period);
  }

  int hostAlone = 0;
};

TEST_F(DescriptorLimitTest, AHostAtItsLimitGoesOnAndConnectsOnceDescriptorsAreFree) {
  auto& app = launchAndConnectOnce();
  const auto registry = platform::existingApplicationRegistryFolder();
  ASSERT_TRUE(registry);
  // Each of the attempt's steps in turn finds none: the registry, /proc, the
  // port, the event's socket, the endpoint's rights, the connection and its queue.
  for (const int left : {0, 1, 2, 3, 4, 5, 6, 8}) {
    ASSERT_TRUE(hostSettled()) << left << " descriptors left";
    std::string stateAtTheLimit;
    {
      const FewDescriptorsLeft few(left);
      provider->startProvider();
      // Two retries' worth.
      runFor(2500ms);
      stateAtTheLimit = state();
    }
    const bool recordKept = !std::filesystem::is_empty(*registry);
    const auto freed = std::chrono::steady_clock::now();
    const bool connected = runUntil([&] { return state() == "connected"; }, 5s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - freed);
    std::printf("host with %d descriptors left: %s at the limit; record %s; %s %lld ms after they were free\n", left,
                stateAtTheLimit.c_str(), recordKept ? "kept" : "gone", connected ? "connected" : "not connected",
                static_cast<long long>(took.count()));
    EXPECT_TRUE(recordKept) << left << " descriptors left";
    EXPECT_TRUE(connected) << left << " descriptors left";
    provider->stopProvider();
    EXPECT_TRUE(runUntil([&] { return app.count("disconnected") == app.count("connected"); }));
  }
}

TEST_F(DescriptorLimitTest, AnAppAtItsLimitRefusesTheConnectionsItCannotServeAndGoesOn) {
  auto& app = launchAndConnectOnce();
  // The app's own rendezvous hands out its endpoint, as to the host.
  PlatformComputerUseRendezvous rendezvous;
  const auto port = rendezvous.makeReceivePort();
  ASSERT_TRUE(port && rendezvous.insertSendRight(port->name()));
  auto event = std::async(std::launch::async, [&] {
    return rendezvous.sendRendezvousEvent(app.pid(), port->name(), 0x23, 10s);
  });
  const auto endpoint = rendezvous.receiveEndpoint(*port, app.pid(), 10s);
  ASSERT_TRUE(endpoint);
  EXPECT_TRUE(event.get());

  // Room for two or three connections more, each taking four.
  const int open = korvo::testing::procListingCount(("/proc/" + std::to_string(app.pid()) + "/fd").c_str());
  const rlimit limit{static_cast<rlim_t>(open + 10), static_cast<rlim_t>(open + 10)};
  ASSERT_EQ(::prlimit(app.pid(), RLIMIT_NOFILE, &limit, nullptr), 0);
  std::vector<std::shared_ptr<ProducerConnection>> connections;
  auto lost = std::make_shared<std::atomic<int>>(0);
  constexpr int kConnections = 40;
  for (int i = 0; i < kConnections; ++i) {
    auto connection = rendezvous.makeConnection(*endpoint, app.pid(), {});
    ASSERT_TRUE(connection);
    connection->setLossHandler([lost] { ++*lost; });
    connection->resume();
    connections.push_back(std::move(connection));
  }
  // Refused ones are told; the app keeps running.
  const bool refused = runUntil([&] { return *lost > 0 || !isRunning(app.pid()); }, 10s);
  runFor(500ms);
  const int lostAtTheLimit = *lost;
  std::printf("app at its limit: %d of %d connections refused, app %s\n", lostAtTheLimit, kConnections,
              isRunning(app.pid()) ? "running" : "gone");
  EXPECT_TRUE(refused);
  EXPECT_GT(lostAtTheLimit, 0);
  EXPECT_LT(lostAtTheLimit, kConnections) << "the connections it had room for live on";
  ASSERT_TRUE(isRunning(app.pid())) << "the app ended at its limit";

  for (const auto& connection : connections) connection->invalidate();
  connections.clear();
  // Its descriptors free again, it takes the host's connection.
  provider->startProvider();
  EXPECT_TRUE(runUntil([&] { return state() == "connected" && app.count("max-display-size 360") == 2; }));
}

}  // namespace
}  // namespace korvo::computer_use_app::testing
