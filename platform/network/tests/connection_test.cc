#include "platform/network/connection.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <vector>

#include "platform/network/testing/loopback_listener.h"
#include "platform/network/testing/network_testing.h"

namespace korvo::platform {
namespace {

using State = ConnectionState;
using testing::LoopbackListener;

class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The guard cannot be lifted, so from the first test on every real connection in this process
    // is kept on loopback.
    testing::restrictConnectionsToLoopback();
    testing::resetNetworkStandIn();
  }
  void TearDown() override { testing::resetNetworkStandIn(); }

  std::shared_ptr<Connection> watched(const std::string& host, std::uint16_t port) {
    auto connection = Connection::create(Host::fromString(host), port);
    // Records under mutex_ and wakes any waitFor, whichever thread delivers the event.
    connection->setStateHandler([this](ConnectionEvent event) {
      std::lock_guard lock(mutex_);
      events_.push_back(event);
      changed_.notify_all();
    });
    return connection;
  }

  std::shared_ptr<Connection> start(const std::string& host, std::uint16_t port) {
    auto connection = watched(host, port);
    connection->start(queue_);
    return connection;
  }

  // The events so far, once one in `state` has arrived (or 10 s have passed).
  std::vector<ConnectionEvent> waitFor(State state) {
    std::unique_lock lock(mutex_);
    // Gives up after 10 s instead of hanging; the caller then gets events without the state, and
    // its expectation fails.
    changed_.wait_for(lock, std::chrono::seconds(10), [&] {
      for (const auto& event : events_) {
        if (event.state == state) return true;
      }
      return false;
    });
    return events_;
  }

  // The events once everything queued so far (and what that queued) has run.
  std::vector<ConnectionEvent> drained() {
    queue_.sync([] {});
    queue_.sync([] {});
    std::lock_guard lock(mutex_);
    return events_;
  }

  static std::vector<State> states(const std::vector<ConnectionEvent>& events) {
    std::vector<State> result;
    for (const auto& event : events) result.push_back(event.state);
    return result;
  }

  std::optional<NetworkPath> pathOf(const std::shared_ptr<Connection>& connection) {
    std::optional<NetworkPath> path;
    // path.h has the path read on the connection's queue, so it is read inside queue_.sync.
    queue_.sync([&] { path = connection->currentPath(); });
    return path;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ConnectionEvent> events_;
  SerialQueue queue_{"network-test"};  // last: its thread ends before the rest goes
};

TEST_F(ConnectionTest, ReachesReadyOnALoopbackListenerThenCancels) {
  // Both address families are tried, and events are cleared first so each run's states start again
  // at kPreparing.
  for (const std::string address : {"127.0.0.1", "::1"}) {
    {
      std::lock_guard lock(mutex_);
      events_.clear();
    }
    auto listener = LoopbackListener::open(address, LoopbackListener::Kind::kAnswering);
    ASSERT_TRUE(listener) << address;
    auto connection = start(address, listener->port());
    EXPECT_EQ(states(waitFor(State::kReady)), (std::vector{State::kPreparing, State::kReady}));
    // Nobody accepts, so the handshake the kernel completed stays pending, which shows a real
    // socket reached the listener.
    EXPECT_TRUE(listener->hasPendingConnection());
    const auto path = pathOf(connection);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->status, PathStatus::kSatisfied);

    queue_.sync([&] { connection->cancel(); });
    EXPECT_EQ(states(waitFor(State::kCancelled)).back(), State::kCancelled);
  }
}

TEST_F(ConnectionTest, WaitsWhenTheLoopbackPortIsClosed) {
  // Bound once and then closed, so a connect to it is refused, and the connection waits with
  // ECONNREFUSED instead of failing.
  const auto port = testing::closedLoopbackPort("127.0.0.1");
  ASSERT_TRUE(port);
  auto connection = start("127.0.0.1", *port);
  const auto events = waitFor(State::kWaiting);
  EXPECT_EQ(states(events), (std::vector{State::kPreparing, State::kWaiting}));
  EXPECT_EQ(events.back().error, ECONNREFUSED);
}

TEST_F(ConnectionTest, DeniedDestinationWaitsForLocalNetworkAccessWithoutASocket) {
  auto listener = LoopbackListener::open("::1", LoopbackListener::Kind::kAnswering);
  ASSERT_TRUE(listener);
  // A different spelling of ::1, so the test also shows that denials match by address, not by
  // text.
  ASSERT_TRUE(testing::denyLocalNetworkAccess("0:0::1"));
  auto connection = start("::1", listener->port());
  // No timed wait: once the queued work has run, the events must already end in kWaiting.
  EXPECT_EQ(states(drained()), (std::vector{State::kPreparing, State::kWaiting}));
  const auto path = pathOf(connection);
  ASSERT_TRUE(path);
  EXPECT_EQ(path->status, PathStatus::kUnsatisfied);
  EXPECT_EQ(path->unsatisfiedReason, UnsatisfiedReason::kLocalNetworkDenied);
  // No pending handshake means no socket was opened toward the listener.
  EXPECT_FALSE(listener->hasPendingConnection());
}

TEST_F(ConnectionTest, RecordingNotesDestinationsAndStaysPreparing) {
  auto listener = LoopbackListener::open("127.0.0.1", LoopbackListener::Kind::kAnswering);
  ASSERT_TRUE(listener);
  testing::setRecordingConnections(true);
  // Off-loopback destinations are allowed here because the diversion takes them before the
  // loopback guard is checked.
  auto first = start("192.168.1.20", 22);
  auto second = start("fe80::1", 8080);
  auto third = start("127.0.0.1", listener->port());
  EXPECT_EQ(states(drained()), (std::vector{State::kPreparing, State::kPreparing, State::kPreparing}));
  EXPECT_EQ(testing::recordedDestinations(),
            (std::vector<testing::RecordedDestination>{
                {"192.168.1.20", 22}, {"fe80::1", 8080}, {"127.0.0.1", listener->port()}}));
  // Even the loopback destination was only recorded and never connected.
  EXPECT_FALSE(listener->hasPendingConnection());
}

// fe80::1 has no scope, so even a real attempt would fail locally (EINVAL)
// without sending anything; the guard must fail it first.
TEST_F(ConnectionTest, LoopbackGuardRefusesOtherDestinations) {
  // The guard alone decides here and fails the connection with EACCES.
  auto connection = start("fe80::1", 9);
  const auto events = drained();
  EXPECT_EQ(states(events), (std::vector{State::kPreparing, State::kFailed}));
  EXPECT_EQ(events.back().error, EACCES);
}

// Runs of the installed addons have no testing library: the switch in the
// environment must hold the guard by itself, in a process of its own.
TEST(LoopbackGuardDeathTest, IsOnWhenTheProcessStartsWithTheSwitch) {
  // The threadsafe style re-executes the binary, so the child reads the variable afresh and starts
  // without the guard flag that earlier fixture tests set; a forked child would inherit both.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_EQ(::setenv("KORVO_NETWORK_LOOPBACK_ONLY", "1", 1), 0);
  // The child reports only through its exit code; _Exit ends it without tearing down the queue or
  // the connection.
  EXPECT_EXIT(
      {
        SerialQueue queue("guard-test");
        std::promise<ConnectionEvent> settled;
        auto connection = Connection::create(Host::fromString("fe80::1"), 9);
        connection->setStateHandler([&](ConnectionEvent event) {
          // kPreparing comes first and is skipped; the first later event settles the promise.
          if (event.state != State::kPreparing) settled.set_value(event);
        });
        connection->start(queue);
        const ConnectionEvent event = settled.get_future().get();
        std::_Exit(event.state == State::kFailed && event.error == EACCES ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  ::unsetenv("KORVO_NETWORK_LOOPBACK_ONLY");
}

TEST_F(ConnectionTest, CancelBeforeTheQueueRunsMakesNoConnection) {
  auto listener = LoopbackListener::open("127.0.0.1", LoopbackListener::Kind::kAnswering);
  ASSERT_TRUE(listener);
  auto connection = watched("127.0.0.1", listener->port());
  // Both calls run in one queue task, so cancel happens before any work that start queued can run.
  queue_.sync([&] {
    connection->start(queue_);
    connection->cancel();
  });
  // Only kCancelled: the connection never reached kPreparing.
  EXPECT_EQ(states(drained()), (std::vector{State::kCancelled}));
  EXPECT_FALSE(listener->hasPendingConnection());
}

}  // namespace
}  // namespace korvo::platform
