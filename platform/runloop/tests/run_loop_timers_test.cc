/*
 * Checks timers on ManualLoop's clock. Cases cover how often one-shot and repeating timers fire
 * over a span of time, and how deadlines and fromSeconds clamp at the ends of Duration and
 * TimePoint. They also cover firing order, lateness, cancellation, exceptions and timers added
 * during a pass. m.advance moves the clock and lets the loop serve timers as they come due.
 * m.clock->advance only moves the clock, so the next pump meets every due timer in one pass.
 * RunLoopTestAccess::nextTimerDeadline is empty when no timer is left in a mode.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/runloop/testing/manual_loop.h"

namespace korvo::platform {
namespace {

struct FiringCase {
  const char* name;
  Duration interval;
  bool repeats;
  Duration elapsed;
  int expectedFirings;
};

// Names each parameter in test output by its name instead of by its bytes.
void PrintTo(const FiringCase& c, std::ostream* out) { *out << c.name; }

class RunLoopTimerFiring : public ::testing::TestWithParam<FiringCase> {};

TEST_P(RunLoopTimerFiring, FiresOncePerElapsedPeriod) {
  const FiringCase& c = GetParam();
  ManualLoop m;
  int firings = 0;
  m.loop.addTimer(c.interval, c.repeats, RunLoopMode::kDefault, [&] { ++firings; });
  m.advance(c.elapsed);
  EXPECT_EQ(firings, c.expectedFirings);
}

// Worked cases: at 100 ms repeating, 1050 ms covers deadlines 100, 200, …, 1000, so 10 firings.
// 1/60 s converts to 16666667 ns, so 60 such intervals span exactly 60 deadlines.
INSTANTIATE_TEST_SUITE_P(
    RunLoopTimers, RunLoopTimerFiring,
    ::testing::Values(
        FiringCase{"just_before_deadline", milliseconds(100), false, milliseconds(99), 0},
        FiringCase{"at_deadline", milliseconds(100), false, milliseconds(100), 1},
        FiringCase{"one_shot_fires_once", milliseconds(100), false, milliseconds(1000), 1},
        FiringCase{"repeating_each_period", milliseconds(100), true, milliseconds(1050), 10},
        FiringCase{"sixtieth_of_a_second", fromSeconds(1.0 / 60), true, fromSeconds(1.0 / 60) * 60, 60},
        FiringCase{"zero_interval_one_shot", Duration(0), false, Duration(0), 1},
        // A zero repeat interval is raised to 0.1 ms instead of spinning.
        FiringCase{"zero_interval_repeating", Duration(0), true, milliseconds(1), 10}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The far end of time instead of a wrapped deadline: such a timer never fires, whether the
// loop runs on the manual clock or the steady one.
TEST(RunLoopTimers, FarFutureTimersNeverFireEarly) {
  const Duration intervals[] = {Duration::max(), Duration::max() - Duration(1), fromSeconds(1e300),
                                fromSeconds(HUGE_VAL), std::chrono::hours(24 * 365 * 200)};
  for (const Duration interval : intervals) {
    for (const bool repeats : {false, true}) {
      SCOPED_TRACE(::testing::Message() << interval.count() << (repeats ? " repeating" : " once"));
      ManualLoop m;
      // A clock a year past its epoch makes now plus Duration::max overflow, which the deadline
      // must clamp instead of wrapping.
      m.clock->advance(std::chrono::hours(24 * 365));  // a clock well past its epoch
      bool fired = false;
      m.loop.addTimer(interval, repeats, RunLoopMode::kDefault, [&] { fired = true; });
      m.advance(std::chrono::hours(24 * 365 * 100));
      EXPECT_FALSE(fired);
      // The deadline is still after now, so it was clamped, not wrapped into the past.
      EXPECT_GT(*RunLoopTestAccess::nextTimerDeadline(m.loop, RunLoopMode::kDefault), m.loop.now());

      RunLoop steady;
      steady.addTimer(interval, repeats, RunLoopMode::kDefault, [&] { fired = true; });
      steady.pump();
      EXPECT_FALSE(fired);
    }
  }
}

// A repeating timer due at last moves on to the end of time, not past it.
TEST(RunLoopTimers, RepeatingTimerWhoseNextDeadlineIsBeyondTimeFiresOnce) {
  ManualLoop m;
  // At two thirds of max, the first deadline is at interval. The next would be 4/3 of max, beyond
  // TimePoint::max, so it is clamped there.
  const Duration interval = Duration::max() / 3 * 2;
  int firings = 0;
  m.loop.addTimer(interval, true, RunLoopMode::kDefault, [&] { ++firings; });
  m.clock->set(TimePoint(interval));
  m.loop.pump();
  // Still one tick before the clamped deadline, so no second firing.
  m.clock->set(TimePoint::max() - Duration(1));
  m.loop.pump();
  EXPECT_EQ(firings, 1);
  EXPECT_EQ(RunLoopTestAccess::nextTimerDeadline(m.loop, RunLoopMode::kDefault), TimePoint::max());
}

TEST(RunLoopTimers, SecondsBeyondADurationSaturate) {
  // 1/60 s is 16666666.67 ns and rounds to 16666667. A Duration's limit lies between 9.2e9 and
  // 9.3e9 seconds, so the first of those fits and the second saturates. NaN gives zero.
  const std::pair<double, Duration> cases[] = {
      {1.0 / 60, std::chrono::nanoseconds(16666667)},
      {-2.5, std::chrono::milliseconds(-2500)},
      {9.2e9, std::chrono::seconds(9'200'000'000)},
      {9.3e9, Duration::max()},
      {1e300, Duration::max()},
      {HUGE_VAL, Duration::max()},
      {-9.3e9, Duration::min()},
      {-HUGE_VAL, Duration::min()},
      {std::nan(""), Duration::zero()},
  };
  for (const auto& [seconds, expected] : cases) {
    EXPECT_EQ(fromSeconds(seconds), expected) << seconds;
  }
}

// A negative interval is due at once, and no later deadline arithmetic can wrap on it.
TEST(RunLoopTimers, NegativeIntervalsAreDueAtOnce) {
  // With Duration::min, now plus interval would underflow; the timer must still be due at the next
  // pump.
  for (const Duration interval : {Duration(-1), Duration::min()}) {
    ManualLoop m;
    m.clock->advance(std::chrono::hours(1));
    int firings = 0;
    m.loop.addTimer(interval, false, RunLoopMode::kDefault, [&] { ++firings; });
    m.clock->advance(milliseconds(1));
    m.loop.pump();
    EXPECT_EQ(firings, 1) << interval.count();
  }
}

TEST(RunLoopTimers, DueTimersFireInDeadlineOrderThenCreationOrder) {
  ManualLoop m;
  std::vector<std::string> order;
  auto record = [&](const char* name) { return [&order, name] { order.emplace_back(name); }; };
  m.loop.addTimer(milliseconds(30), false, RunLoopMode::kDefault, record("c30"));
  // Added in kCommon, yet served by the kDefault pump in deadline order among the others.
  m.loop.addTimer(milliseconds(10), false, RunLoopMode::kCommon, record("a10"));
  m.loop.addTimer(milliseconds(20), false, RunLoopMode::kDefault, record("b20-first"));
  m.loop.addTimer(milliseconds(20), false, RunLoopMode::kDefault, record("b20-second"));
  // One jump past every deadline: a single pass must still keep the order.
  m.clock->advance(milliseconds(50));
  m.loop.pump();
  // The two 20 ms timers share a deadline and keep the order they were added in.
  EXPECT_EQ(order, (std::vector<std::string>{"a10", "b20-first", "b20-second", "c30"}));
}

TEST(RunLoopTimers, LateRepeatingTimerFiresOnceAndKeepsItsPhase) {
  ManualLoop m;
  std::vector<TimePoint> firedAt;
  const TimePoint start = m.loop.now();
  m.loop.addTimer(milliseconds(100), true, RunLoopMode::kDefault,
                  [&] { firedAt.push_back(m.loop.now()); });
  m.clock->advance(milliseconds(350));  // three deadlines missed
  m.loop.pump();
  m.advance(milliseconds(50));  // next on the original grid: 400 ms
  ASSERT_EQ(firedAt.size(), 2u);
  // Phase kept: 400 ms is the fourth grid point after start, not 350 + 100 = 450 ms.
  EXPECT_EQ(firedAt[1] - start, milliseconds(400));
}

TEST(RunLoopTimers, CancelInsideOwnCallbackStopsRepeating) {
  ManualLoop m;
  int firings = 0;
  // Declared first so that the callback, which captures by reference, sees the id assigned below.
  TimerId id{};
  id = m.loop.addTimer(milliseconds(10), true, RunLoopMode::kDefault, [&] {
    if (++firings == 3) m.loop.cancelTimer(id);
  });
  m.advance(milliseconds(100));
  EXPECT_EQ(firings, 3);
  EXPECT_FALSE(RunLoopTestAccess::nextTimerDeadline(m.loop, RunLoopMode::kDefault));
}

TEST(RunLoopTimers, RepeatingTimerThatThrewFiresAgainNextPeriod) {
  ManualLoop m;
  int firings = 0;
  m.loop.addTimer(milliseconds(10), true, RunLoopMode::kDefault, [&] {
    if (++firings == 1) throw std::runtime_error("first firing fails");
  });
  m.clock->advance(milliseconds(10));
  // The callback's exception leaves pump, and the timer stays scheduled for its next period at 20
  // ms.
  EXPECT_THROW(m.loop.pump(), std::runtime_error);
  m.advance(milliseconds(10));
  EXPECT_EQ(firings, 2);
}

TEST(RunLoopTimers, TimerCancelledByAnEarlierOneInTheSamePassDoesNotFire) {
  ManualLoop m;
  bool victimFired = false;
  const TimerId victim =
      m.loop.addTimer(milliseconds(20), false, RunLoopMode::kDefault, [&] { victimFired = true; });
  // Both timers are due at 30 ms; this one's earlier deadline runs it first in the pass, so it
  // cancels the victim before its turn.
  m.loop.addTimer(milliseconds(10), false, RunLoopMode::kDefault,
                  [&] { m.loop.cancelTimer(victim); });
  m.clock->advance(milliseconds(30));
  m.loop.pump();
  EXPECT_FALSE(victimFired);
}

TEST(RunLoopTimers, TimerAddedByACallbackWaitsForTheNextPass) {
  ManualLoop m;
  int chained = 0;
  std::function<void()> rearm = [&] {
    ++chained;
    // The new timer is due at once, yet the pass that added it does not run it, so each pump adds
    // exactly one to chained.
    m.loop.addTimer(Duration(0), false, RunLoopMode::kDefault, rearm);
  };
  m.loop.addTimer(Duration(0), false, RunLoopMode::kDefault, rearm);
  m.loop.pump();
  EXPECT_EQ(chained, 1);
  m.loop.pump();
  EXPECT_EQ(chained, 2);
}

}  // namespace
}  // namespace korvo::platform
