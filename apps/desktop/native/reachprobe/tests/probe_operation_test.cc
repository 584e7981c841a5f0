#include "apps/desktop/native/reachprobe/probe_operation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/testing/few_descriptors.h"
#include "platform/network/testing/loopback_listener.h"
#include "platform/network/testing/network_testing.h"
#include "platform/runloop/testing/run_loop_test_access.h"
#include "platform/system_version/testing/system_version_testing.h"

namespace korvo::reachprobe {
namespace {

using namespace std::chrono_literals;
using platform::Host;
using platform::testing::LoopbackListener;
using Log = std::vector<std::string>;

// Names in a /proc/self folder: open descriptors ("fd") or thread ids ("task").
std::set<std::string> entriesOf(const char* folder) {
  std::set<std::string> names;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path("/proc/self") / folder)) {
    names.insert(entry.path().filename());
  }
  return names;
}

std::size_t openDescriptors() { return entriesOf("fd").size(); }

// Threads started since `before` was taken (threads that ended meanwhile do not count).
std::size_t threadsStartedSince(const std::set<std::string>& before) {
  std::size_t started = 0;
  for (const auto& id : entriesOf("task")) started += before.count(id) == 0 ? 1 : 0;
  return started;
}

// What the probe did to its channel, in order: "call", "release", "abort".
class ChannelLog {
 public:
  void add(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
    changed_.notify_all();
  }
  // The entries, once there are at least `count` (or 10 s have passed).
  Log waitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [&] { return entries_.size() >= count; });
    return entries_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  Log entries_;
};

class FakeChannel final : public ProbeChannel {
 public:
  FakeChannel(std::shared_ptr<ChannelLog> log, CallOutcome outcome)
      : log_(std::move(log)), outcome_(outcome) {}
  CallOutcome call() override {
    log_->add("call");
    return outcome_;
  }
  void release() override { log_->add("release"); }
  void abort() override { log_->add("abort"); }

 private:
  std::shared_ptr<ChannelLog> log_;
  CallOutcome outcome_;
};

class ProbeOperationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::testing::restrictConnectionsToLoopback();
    platform::testing::resetNetworkStandIn();
    environment_->queue().sync(
        [&] { platform::RunLoopTestAccess::setClock(environment_->queue().runLoop(), clock_); });
  }
  void TearDown() override {
    platform::testing::resetNetworkStandIn();
    platform::testing::resetOperatingSystemVersion();
  }

  std::shared_ptr<ProbeOperation> attached(
      ProbeChannel::CallOutcome outcome = ProbeChannel::CallOutcome::kQueued) {
    auto probe = std::make_shared<ProbeOperation>(environment_);
    probe->attachChannel(std::make_unique<FakeChannel>(log_, outcome));
    return probe;
  }

  std::shared_ptr<ProbeOperation> started(const std::string& host, std::uint16_t port) {
    auto probe = attached();
    probe->queueStart(Host::fromString(host), port);
    drain();  // the timer counts from here
    return probe;
  }

  // Steps the probe queue's clock; due timers fire before this returns.
  void advance(platform::Duration by) {
    clock_->advance(by);
    drain();
  }
  void drain() {
    environment_->queue().sync([] {});
    environment_->queue().sync([] {});
  }
  Log logNow() { return log_->waitFor(0); }
  // Nothing until the timer's 3 s have passed, then the unknown result.
  void expectUnknownAtThreeSeconds(const ProbeOperation& probe) {
    advance(2999ms);
    EXPECT_EQ(logNow(), Log{});
    advance(1ms);
    EXPECT_EQ(logNow(), (Log{"call", "release"}));
    EXPECT_EQ(probe.result(), ProbeResult::unknown);
  }

  std::shared_ptr<ChannelLog> log_ = std::make_shared<ChannelLog>();
  std::shared_ptr<platform::testing::ManualClock> clock_ =
      std::make_shared<platform::testing::ManualClock>();
  std::shared_ptr<ProbeEnvironment> environment_ = std::make_shared<ProbeEnvironment>();
};

TEST_F(ProbeOperationTest, LoopbackListenerIsReachableOnce) {
  for (const std::string address : {"127.0.0.1", "::1"}) {
    log_ = std::make_shared<ChannelLog>();
    auto listener = LoopbackListener::open(address, LoopbackListener::Kind::kAnswering);
    ASSERT_TRUE(listener) << address;
    auto probe = started(address, listener->port());
    EXPECT_EQ(log_->waitFor(2), (Log{"call", "release"})) << address;
    probe->cancel();
    advance(3s);
    EXPECT_EQ(logNow(), (Log{"call", "release"})) << address;
    EXPECT_EQ(probe->result(), ProbeResult::tcpReachable);
  }
}

TEST_F(ProbeOperationTest, PeerThatNeverAnswersIsUnknownAtThreeSeconds) {
  auto listener = LoopbackListener::open("127.0.0.1", LoopbackListener::Kind::kSilent);
  ASSERT_TRUE(listener);
  auto probe = started("127.0.0.1", listener->port());
  expectUnknownAtThreeSeconds(*probe);
}

// A refused connection waits for better conditions, so only the timer ends it.
TEST_F(ProbeOperationTest, ClosedPortIsUnknownAtThreeSeconds) {
  const auto port = platform::testing::closedLoopbackPort("127.0.0.1");
  ASSERT_TRUE(port);
  const auto descriptors = openDescriptors();
  auto probe = started("127.0.0.1", *port);
  // The connection drops its socket when the refusal comes in.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (openDescriptors() > descriptors && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  ASSERT_EQ(openDescriptors(), descriptors);
  expectUnknownAtThreeSeconds(*probe);
}

// Off loopback, real connections fail at once here: the failed state ends the
// probe without the timer.
TEST_F(ProbeOperationTest, FailedConnectionIsUnknownAtOnce) {
  auto probe = started("192.0.2.1", 22);
  drain();
  EXPECT_EQ(logNow(), (Log{"call", "release"}));
  EXPECT_EQ(probe->result(), ProbeResult::unknown);
}

TEST_F(ProbeOperationTest, DeniedLocalNetworkIsReportedAtOnceWithoutConnecting) {
  auto listener = LoopbackListener::open("127.0.0.1", LoopbackListener::Kind::kAnswering);
  ASSERT_TRUE(listener);
  ASSERT_TRUE(platform::testing::denyLocalNetworkAccess("127.0.0.1"));
  auto probe = started("127.0.0.1", listener->port());
  drain();
  EXPECT_EQ(logNow(), (Log{"call", "release"}));
  EXPECT_EQ(probe->result(), ProbeResult::localNetworkDenied);
  EXPECT_FALSE(listener->hasPendingConnection());
}

TEST_F(ProbeOperationTest, CancelReportsUnknownOnceAndNothingAfterTheResult) {
  auto listener = LoopbackListener::open("127.0.0.1", LoopbackListener::Kind::kSilent);
  ASSERT_TRUE(listener);
  auto probe = started("127.0.0.1", listener->port());
  probe->cancel();
  probe->cancel();
  advance(3s);
  probe->cancel();
  drain();
  EXPECT_EQ(logNow(), (Log{"call", "release"}));
  EXPECT_EQ(probe->result(), ProbeResult::unknown);
}

TEST_F(ProbeOperationTest, ClosingChannelIsLeftToTheTeardown) {
  auto listener = LoopbackListener::open("127.0.0.1", LoopbackListener::Kind::kAnswering);
  ASSERT_TRUE(listener);
  auto probe = attached(ProbeChannel::CallOutcome::kClosing);
  probe->queueStart(Host::fromString("127.0.0.1"), listener->port());
  EXPECT_EQ(log_->waitFor(1), Log{"call"});
  drain();
  EXPECT_EQ(logNow(), Log{"call"});
}

TEST_F(ProbeOperationTest, FinishWithoutNotifyAbortsTheChannel) {
  auto probe = attached();
  probe->queueFinish(ProbeResult::unknown, false);
  drain();
  EXPECT_EQ(logNow(), Log{"abort"});
}

TEST_F(ProbeOperationTest, FinalizedChannelFreesTheSlotAndStopsTheProbe) {
  auto listener = LoopbackListener::open("127.0.0.1", LoopbackListener::Kind::kSilent);
  ASSERT_TRUE(listener);
  auto probe = started("127.0.0.1", listener->port());
  EXPECT_EQ(environment_->activeProbes, 1);
  probe->channelFinalized();
  EXPECT_EQ(environment_->activeProbes, 0);
  advance(3s);
  EXPECT_EQ(logNow(), Log{});
}

TEST_F(ProbeOperationTest, ProbeFinalizedBeforeItsStartNeverConnects) {
  auto listener = LoopbackListener::open("127.0.0.1", LoopbackListener::Kind::kAnswering);
  ASSERT_TRUE(listener);
  auto probe = attached();
  probe->channelFinalized();
  probe->queueStart(Host::fromString("127.0.0.1"), listener->port());
  drain();
  EXPECT_FALSE(listener->hasPendingConnection());
  EXPECT_EQ(logNow(), Log{});
}

TEST_F(ProbeOperationTest, AdmitsAtMostTwoLiveProbesFromVersion15) {
  struct Case {
    platform::OperatingSystemVersion version;
    std::int64_t live;
    bool admitted;
  };
  for (const auto& [version, live, admitted] : {
           Case{{15, 0, 0}, 0, true},
           Case{{15, 0, 0}, 1, true},
           Case{{15, 0, 0}, 2, false},
           Case{{26, 1, 0}, 1, true},
           Case{{14, 7, 9}, 0, false},
       }) {
    platform::testing::setOperatingSystemVersion(version);
    environment_->activeProbes = live;
    EXPECT_EQ(admitsNewProbe(*environment_), admitted) << version.major << " " << live;
  }
  environment_->activeProbes = 0;
}

// The last reference to the environment can go with the probe work queued on
// its own queue; its queue must then end without waiting for itself.
TEST(ProbeEnvironmentLifetime, LastReleaseOnItsOwnQueueThread) {
  auto environment = std::make_shared<ProbeEnvironment>();
  const std::weak_ptr<ProbeEnvironment> watched = environment;
  std::promise<void> unblock;
  environment->queue().async([gate = unblock.get_future().share()] { gate.wait(); });
  auto probe = std::make_shared<ProbeOperation>(environment);
  probe->queueFinish(ProbeResult::unknown, false);
  probe.reset();
  environment.reset();
  ASSERT_FALSE(watched.expired());  // held by the queued finish only
  unblock.set_value();
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!watched.expired() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_TRUE(watched.expired());
}

// A loading of the addon that never probes costs no thread.
TEST(ProbeEnvironmentLifetime, QueueThreadStartsWithTheFirstProbe) {
  const auto threads = entriesOf("task");
  auto environment = std::make_shared<ProbeEnvironment>();
  EXPECT_EQ(threadsStartedSince(threads), 0u);
  std::make_shared<ProbeOperation>(environment)->queueFinish(ProbeResult::unknown, false);
  EXPECT_EQ(threadsStartedSince(threads), 1u);
}

// A queue the system has no descriptors for is not made and takes nothing;
// a later try makes it.
TEST(ProbeEnvironmentLifetime, AQueueThatCannotBeHadIsMadeByALaterTry) {
  // Another queue first, so that a sanitized build has met a queue's types:
  // checking one takes descriptors of its own.
  ASSERT_TRUE(std::make_shared<ProbeEnvironment>()->prepareQueue());
  ProbeEnvironment environment;
  const auto threads = entriesOf("task");
  const std::size_t descriptors = openDescriptors();
  {
    const korvo::testing::FewDescriptorsLeft none(0);
    EXPECT_FALSE(environment.prepareQueue());
  }
  EXPECT_EQ(threadsStartedSince(threads), 0u);
  EXPECT_EQ(openDescriptors(), descriptors);
  EXPECT_TRUE(environment.prepareQueue());
  EXPECT_EQ(threadsStartedSince(threads), 1u);
}

}  // namespace
}  // namespace korvo::reachprobe
