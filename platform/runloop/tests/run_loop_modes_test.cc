#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runloop/testing/manual_loop.h"

namespace korvo::platform {
namespace {

// The shape of a mouse-tracking loop: a block starts a nested event-tracking
// run that lasts until "mouse up"; the test plays the user by stepping time
// from inside the nested run.
class RunLoopModes : public ::testing::Test {
 protected:
  void record(const char* what) { log.emplace_back(what); }

  // Runs `duringTracking` from inside a nested event-tracking run.
  void track(std::function<void()> duringTracking) {
    bool mouseUp = false;
    m.loop.post([&] {
      m.loop.post([&] {
        duringTracking();
        mouseUp = true;
      });
      m.loop.runInMode(RunLoopMode::kEventTracking, [&] { return mouseUp; });
      record("tracking ended");
    });
    m.loop.pump();
  }

  ManualLoop m;
  std::vector<std::string> log;
};

TEST_F(RunLoopModes, EventTrackingRunFiresCommonTimersAndBlocksButNotDefaultTimers) {
  m.loop.addTimer(milliseconds(10), false, RunLoopMode::kDefault, [&] { record("default"); });
  m.loop.addTimer(milliseconds(10), false, RunLoopMode::kCommon, [&] { record("common"); });
  m.loop.addTimer(milliseconds(10), false, RunLoopMode::kEventTracking,
                  [&] { record("tracking"); });
  track([&] {
    m.advance(milliseconds(20), RunLoopMode::kEventTracking);
    m.loop.post([&] { record("posted"); });
    m.loop.pump(RunLoopMode::kEventTracking);
  });
  // Back in the default mode the held-back timer fires on the next pass.
  m.loop.pump();
  EXPECT_EQ(log, (std::vector<std::string>{"common", "tracking", "posted", "tracking ended",
                                           "default"}));
}

TEST_F(RunLoopModes, DefaultRunLeavesEventTrackingTimersWaiting) {
  m.loop.addTimer(milliseconds(10), false, RunLoopMode::kEventTracking,
                  [&] { record("tracking"); });
  m.advance(milliseconds(20));
  EXPECT_TRUE(log.empty());
  m.loop.pump(RunLoopMode::kEventTracking);
  EXPECT_EQ(log, std::vector<std::string>{"tracking"});
}

TEST_F(RunLoopModes, RepeatingCommonTimerKeepsItsCadenceThroughANestedRun) {
  int ticks = 0;
  m.loop.addTimer(fromSeconds(1.0 / 60), true, RunLoopMode::kCommon, [&] { ++ticks; });
  track([&] { m.advance(fromSeconds(1.0 / 60) * 30, RunLoopMode::kEventTracking); });
  m.advance(fromSeconds(1.0 / 60) * 30);
  EXPECT_EQ(ticks, 60);
}

TEST_F(RunLoopModes, TimerDoesNotFireAgainInsideANestedRunItStarted) {
  int firings = 0;
  int firingsSeenInNestedRun = 0;
  bool nestedDone = false;
  m.loop.addTimer(milliseconds(10), true, RunLoopMode::kCommon, [&] {
    if (++firings > 1) return;
    m.loop.post([&] {
      m.advance(milliseconds(50), RunLoopMode::kEventTracking);
      firingsSeenInNestedRun = firings;
      nestedDone = true;
    });
    m.loop.runInMode(RunLoopMode::kEventTracking, [&] { return nestedDone; });
  });
  m.advance(milliseconds(10));
  EXPECT_EQ(firingsSeenInNestedRun, 1);
  // Overdue once the callback returned: one firing, not one per missed period.
  EXPECT_EQ(firings, 2);
}

TEST_F(RunLoopModes, StopEndsOnlyTheInnermostRun) {
  bool outerResumed = false;
  m.loop.post([&] {
    m.loop.post([&] { m.loop.stop(); });
    m.loop.runInMode(RunLoopMode::kEventTracking);
    m.loop.post([&] {
      outerResumed = true;
      m.loop.stop();
    });
  });
  m.loop.run();
  EXPECT_TRUE(outerResumed);
}

TEST_F(RunLoopModes, PassObserversSeeTheEndOfEveryPassNestedOnesFirst) {
  const ObserverId first = m.loop.addPassObserver([&] { record("pass ended"); });
  m.loop.post([&] { record("block"); });
  m.loop.pump();
  EXPECT_EQ(log, (std::vector<std::string>{"block", "pass ended"}));

  log.clear();
  track([&] { m.loop.pump(RunLoopMode::kEventTracking); });
  // The tracking loop's own passes end before the pass that started it.
  EXPECT_EQ(log, (std::vector<std::string>{"pass ended", "pass ended", "tracking ended", "pass ended"}));

  // One observer taking another away: the removed one is not called again.
  log.clear();
  ObserverId second{};
  m.loop.removePassObserver(first);
  const ObserverId remover = m.loop.addPassObserver([&] { m.loop.removePassObserver(second); });
  second = m.loop.addPassObserver([&] { record("second"); });
  m.loop.pump();
  EXPECT_TRUE(log.empty());
  m.loop.removePassObserver(remover);
}

TEST_F(RunLoopModes, StopBeforeRunIsKeptForTheNextRun) {
  m.loop.stop();
  m.loop.run();  // returns at once instead of blocking forever
  bool ran = false;
  m.loop.post([&] { ran = true; });
  m.loop.pump();
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace korvo::platform
