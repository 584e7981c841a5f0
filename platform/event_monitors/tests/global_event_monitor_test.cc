// Global event monitors against an input server played in this process: a
// monitor gets the events of its mask on the main thread, refusals and an
// absent server answer nothing, events that come while an answer is awaited
// are kept, and a removed monitor hears nothing more.
#include "platform/event_monitors/global_event_monitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

#include "platform/event_monitors/testing/input_server.h"
#include "platform/runloop/main_queue.h"
#include "platform/runloop/run_loop.h"
#include "platform/runtime_dirs/testing/isolated_user_dirs.h"

namespace korvo::platform {
namespace {

// In the server's request log, kFlags appears as 0x1000 and kKeys as 0x400, which the expectations
// below rely on.
constexpr std::uint64_t kFlags = eventMaskOf(EventType::kFlagsChanged);
constexpr std::uint64_t kKeys = eventMaskOf(EventType::kKeyDown);

Event eventOfType(EventType type, std::uint16_t keyCode = 0) {
  Event event;
  event.type = type;
  event.keyCode = keyCode;
  return event;
}

class GlobalEventMonitorTest : public ::testing::Test {
 protected:
  // Binds the main run loop to the test thread, so the loop the tests drive and isMainThread()
  // both refer to this thread.
  GlobalEventMonitorTest() { RunLoop::main().claimCurrentThread(); }

  // Serves the main loop until `done` holds; false after 10 s.
  static bool serveUntil(const std::function<bool()>& done) {
    // Runs the loop in 5 ms slices so `done` is checked often; the deadline uses steady_clock, so
    // wall-clock changes cannot cut it short.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      RunLoop::main().runInModeFor(RunLoopMode::kDefault, std::chrono::milliseconds(5));
    }
    return true;
  }

  GlobalMonitorHandler recordInto(std::vector<int>& codes) {
    return [&codes](const Event& event) {
      // Handlers must be called on the main thread, from the loop that serveUntil drives.
      EXPECT_TRUE(isMainThread());
      codes.push_back(event.keyCode);
    };
  }

  testing::IsolatedUserDirs dirs;
};

TEST_F(GlobalEventMonitorTest, WithoutAnInputServerEveryMonitorIsRefused) {
  // No InputServer exists in this test, so the add has nothing to connect to and must fail.
  EXPECT_FALSE(addGlobalMonitorForEvents(kFlags, [](const Event&) {}));
}

TEST_F(GlobalEventMonitorTest, AMonitorGetsTheEventsOfItsMaskOnly) {
  testing::InputServer server;
  ASSERT_TRUE(server.listening());
  std::vector<int> flags, keys;
  ASSERT_TRUE(addGlobalMonitorForEvents(kFlags, recordInto(flags)));
  ASSERT_TRUE(addGlobalMonitorForEvents(kKeys, recordInto(keys)));
  // send counts clients, not monitors; this process is a single client, so each matching event
  // gives 1.
  EXPECT_EQ(server.send(eventOfType(EventType::kFlagsChanged, 55)), 1u);
  EXPECT_EQ(server.send(eventOfType(EventType::kKeyDown, 1)), 1u);
  // A type in neither mask reaches no client, so the count is 0.
  EXPECT_EQ(server.send(eventOfType(EventType::kLeftMouseDown)), 0u) << "no monitor takes it";
  // Events arrive asynchronously and are delivered only when the loop runs.
  ASSERT_TRUE(serveUntil([&] { return flags.size() == 1 && keys.size() == 1; }));
  EXPECT_EQ(flags, std::vector<int>{55});
  EXPECT_EQ(keys, std::vector<int>{1});
  EXPECT_EQ(server.requests(), (std::vector<std::string>{"add 0x1000 granted", "add 0x400 granted"}));
}

TEST_F(GlobalEventMonitorTest, TheServerMayRefuseAMonitor) {
  testing::InputServer server;
  server.refuseMonitorsFor(EventType::kRightMouseDown);
  // 0x200000A shares a bit with the refused type's mask, so the server refuses it; its log shows
  // the mask in lower case.
  EXPECT_FALSE(addGlobalMonitorForEvents(0x200000A, [](const Event&) {}));
  EXPECT_TRUE(addGlobalMonitorForEvents(kFlags, [](const Event&) {}));
  EXPECT_EQ(server.requests(), (std::vector<std::string>{"add 0x200000a refused", "add 0x1000 granted"}));
}

TEST_F(GlobalEventMonitorTest, EventsThatComeWhileAnAnswerIsAwaitedAreKept) {
  testing::InputServer server;
  std::vector<int> flags;
  ASSERT_TRUE(addGlobalMonitorForEvents(kFlags, recordInto(flags)));
  server.holdAnswers(true);
  // The second add blocks the main thread until it is answered, so the server side has to act from
  // another thread.
  std::thread serverSide([&] {
    ASSERT_TRUE(server.waitForHeldAnswers(1));  // the second add is waiting now
    server.send(eventOfType(EventType::kFlagsChanged, 58));
    server.holdAnswers(false);
  });
  const auto second = addGlobalMonitorForEvents(kKeys, [](const Event&) {});
  serverSide.join();
  EXPECT_TRUE(second);
  // The event arrived during the blocking add but must not be handed out inside it; it waits for
  // the loop.
  EXPECT_TRUE(flags.empty()) << "handed out from the loop, not inside the add";
  ASSERT_TRUE(serveUntil([&] { return !flags.empty(); }));
  EXPECT_EQ(flags, std::vector<int>{58});
}

TEST_F(GlobalEventMonitorTest, ASilentServerCountsAsARefusalAfterTheWait) {
  testing::InputServer server;
  server.holdAnswers(true);
  const auto started = std::chrono::steady_clock::now();
  // With answers held forever, the add gives up only after the full kMonitorAnswerWait.
  EXPECT_FALSE(addGlobalMonitorForEvents(kFlags, [](const Event&) {}));
  EXPECT_GE(std::chrono::steady_clock::now() - started, kMonitorAnswerWait);
}

TEST_F(GlobalEventMonitorTest, ARemovedMonitorHearsNothingMore) {
  testing::InputServer server;
  std::vector<int> removed, kept;
  const auto first = addGlobalMonitorForEvents(kFlags, recordInto(removed));
  ASSERT_TRUE(first);
  ASSERT_TRUE(addGlobalMonitorForEvents(kFlags, recordInto(kept)));
  removeMonitor(*first);
  // Three requests are expected: two adds and the removal, whose log line carries the removed
  // monitor's mask.
  ASSERT_TRUE(server.waitForRequests(3));
  EXPECT_EQ(server.requests().back(), "remove 0x1000");
  server.send(eventOfType(EventType::kFlagsChanged, 59));
  ASSERT_TRUE(serveUntil([&] { return !kept.empty(); }));
  // By the time kept has the event it has been handed out, so an empty removed shows the removed
  // monitor got nothing.
  EXPECT_TRUE(removed.empty());
}

TEST_F(GlobalEventMonitorTest, AHandlerThatRemovesAnotherMonitorSparesItTheEvent) {
  testing::InputServer server;
  std::vector<int> second;
  std::optional<GlobalMonitor> other;
  bool firstCalled = false;
  // The first handler removes the second monitor while the same event is being handed out, so the
  // second must never see that event.
  ASSERT_TRUE(addGlobalMonitorForEvents(kFlags, [&](const Event&) {
    firstCalled = true;
    removeMonitor(*other);
  }));
  other = addGlobalMonitorForEvents(kFlags, recordInto(second));
  ASSERT_TRUE(other);
  server.send(eventOfType(EventType::kFlagsChanged, 59));
  ASSERT_TRUE(serveUntil([&] { return firstCalled; }));
  EXPECT_TRUE(second.empty());
}

TEST_F(GlobalEventMonitorTest, AfterTheServerGoesANewOneServesNewMonitors) {
  {
    testing::InputServer gone;
    ASSERT_TRUE(addGlobalMonitorForEvents(kFlags, [](const Event&) {}));
  }
  // Runs the loop briefly after the first server has gone and before a new one listens at the same
  // path.
  RunLoop::main().runInModeFor(RunLoopMode::kDefault, std::chrono::milliseconds(20));
  testing::InputServer server;
  std::vector<int> flags;
  ASSERT_TRUE(addGlobalMonitorForEvents(kFlags, recordInto(flags)));
  server.send(eventOfType(EventType::kFlagsChanged, 60));
  ASSERT_TRUE(serveUntil([&] { return !flags.empty(); }));
}

}  // namespace
}  // namespace korvo::platform
