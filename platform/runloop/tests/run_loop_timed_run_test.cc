// A run bounded by real time: it serves everything that comes within its
// limit, not only the first thing, and ends at the limit whatever the loop's
// clock does.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/runloop/testing/manual_loop.h"

namespace korvo::platform {
namespace {

using std::chrono::steady_clock;

TEST(RunLoopTimedRun, ServesEveryBlockThatArrivesWithinTheLimit) {
  RunLoop loop;
  ASSERT_TRUE(loop.claimCurrentThread());
  int served = 0;
  std::thread poster([&] {
    for (int i = 0; i < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      loop.post([&] { ++served; });
    }
  });
  loop.runInModeFor(RunLoopMode::kDefault, std::chrono::milliseconds(500));
  poster.join();
  EXPECT_EQ(served, 3);
}

TEST(RunLoopTimedRun, EndsAtTheLimitEvenOnAClockThatNeverMoves) {
  ManualLoop m;
  bool fired = false;
  m.loop.addTimer(milliseconds(1), false, RunLoopMode::kDefault, [&] { fired = true; });
  const auto started = steady_clock::now();
  m.loop.runInModeFor(RunLoopMode::kDefault, std::chrono::milliseconds(30));
  const auto took = steady_clock::now() - started;
  EXPECT_FALSE(fired);
  EXPECT_GE(took, std::chrono::milliseconds(30));
  EXPECT_LT(took, std::chrono::seconds(5));  // tolerant: the machine may be busy
}

TEST(RunLoopTimedRun, AZeroLimitStillDoesWhatIsReady) {
  RunLoop loop;
  ASSERT_TRUE(loop.claimCurrentThread());
  bool ran = false;
  loop.post([&] { ran = true; });
  loop.runInModeFor(RunLoopMode::kDefault, steady_clock::duration::zero());
  EXPECT_TRUE(ran);
}

TEST(RunLoopTimedRun, StopEndsItEarly) {
  RunLoop loop;
  ASSERT_TRUE(loop.claimCurrentThread());
  loop.post([&] { loop.stop(); });
  const auto started = steady_clock::now();
  loop.runInModeFor(RunLoopMode::kDefault, std::chrono::seconds(30));
  EXPECT_LT(steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
}  // namespace korvo::platform
