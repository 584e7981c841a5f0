#include <poll.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>

#include "platform/runloop/run_loop.h"

namespace korvo::platform {
namespace {

// What a host event loop sees: the poll descriptor says when pump() has work.
bool readableWithin(const RunLoop& loop, int milliseconds) {
  pollfd entry{loop.pollDescriptor(), POLLIN, 0};
  return poll(&entry, 1, milliseconds) == 1;
}

constexpr int kWaitForever = -1;
constexpr int kBrief = 50;

struct WorkCase {
  const char* name;
  // Queues work on `loop` that sets `done` when it runs.
  std::function<void(RunLoop& loop, bool& done)> queue;
};

TEST(RunLoopPollDescriptor, ReadableFromReadyWorkUntilPumped) {
  const WorkCase cases[] = {
      {"post from another thread",
       [](RunLoop& loop, bool& done) {
         std::thread([&] { loop.post([&] { done = true; }); }).join();
       }},
      {"due default-mode timer",
       [](RunLoop& loop, bool& done) {
         loop.addTimer(std::chrono::milliseconds(1), false, RunLoopMode::kDefault,
                       [&] { done = true; });
       }},
  };
  for (const WorkCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunLoop loop;
    ASSERT_TRUE(loop.claimCurrentThread());
    bool done = false;
    c.queue(loop, done);
    ASSERT_TRUE(readableWithin(loop, kWaitForever));
    loop.pump();
    EXPECT_TRUE(done);
    EXPECT_FALSE(readableWithin(loop, 0));
  }
}

TEST(RunLoopPollDescriptor, TimerOfAnotherModeDoesNotWakeTheHost) {
  RunLoop loop;
  ASSERT_TRUE(loop.claimCurrentThread());
  loop.addTimer(Duration(0), false, RunLoopMode::kEventTracking, [] {});
  // Readable here would make a host pump in a busy loop for nothing.
  EXPECT_FALSE(readableWithin(loop, kBrief));
}

TEST(RunLoopPollDescriptor, ExceptionFromABlockReachesTheCallerAndLeavesTheLoopWhole) {
  RunLoop loop;
  ASSERT_TRUE(loop.claimCurrentThread());
  bool nextRan = false;
  loop.post([] { throw std::runtime_error("block fails"); });
  loop.post([&] { nextRan = true; });
  EXPECT_THROW(loop.pump(RunLoopMode::kEventTracking), std::runtime_error);

  // The block left behind still wakes the host.
  ASSERT_TRUE(readableWithin(loop, 0));
  loop.pump();
  EXPECT_TRUE(nextRan);
  // Back in the default mode: its timers arm the descriptor again.
  bool fired = false;
  loop.addTimer(std::chrono::milliseconds(1), false, RunLoopMode::kDefault, [&] { fired = true; });
  ASSERT_TRUE(readableWithin(loop, 10'000));
  loop.pump();
  EXPECT_TRUE(fired);
}

}  // namespace
}  // namespace korvo::platform
