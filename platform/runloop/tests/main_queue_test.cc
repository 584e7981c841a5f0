#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "common/testing/returns_within.h"
#include "platform/runloop/main_queue.h"
#include "platform/runloop/run_loop.h"

namespace korvo::platform {
namespace {

using korvo::testing::returnsWithin;

// Generous: only a wait that never ends gets near it.
constexpr auto kPatience = std::chrono::seconds(10);

// runSync from a thread of its own: whether it answered within kPatience, and
// what. The flags are shared with a call that a fault leaves waiting.
struct CallFromAnotherThread {
  CallFromAnotherThread() {
    returned = returnsWithin(kPatience, [answered = answered, ran = ran] { *answered = runSync([ran] { *ran = true; }); });
  }
  std::shared_ptr<std::atomic<bool>> answered = std::make_shared<std::atomic<bool>>(true);
  std::shared_ptr<std::atomic<bool>> ran = std::make_shared<std::atomic<bool>>(false);
  bool returned = false;
};

// First: the other tests leave the main loop claimed for the rest of the process.
TEST(RunLoopMainQueue, RunSyncAnswersFalseAtOnceWhileNoThreadServesTheMainLoop) {
  const CallFromAnotherThread call;
  ASSERT_TRUE(call.returned) << "runSync waits for a main loop that no thread serves";
  EXPECT_FALSE(*call.answered);
  // Nothing was left queued for a later main thread either.
  ASSERT_TRUE(RunLoop::main().claimCurrentThread());
  RunLoop::main().pump();
  EXPECT_FALSE(*call.ran);
}

TEST(RunLoopMainQueue, GivenUpTheMainThreadStillRunsItsOwnCallsInline) {
  RunLoop& loop = RunLoop::main();
  ASSERT_TRUE(loop.claimCurrentThread());
  loop.giveUp();
  bool ranInline = false;
  const bool answered = runSync([&] { ranInline = true; });
  const CallFromAnotherThread other;
  loop.pump();
  loop.serveAgain();
  EXPECT_TRUE(answered);
  EXPECT_TRUE(ranInline);
  ASSERT_TRUE(other.returned) << "runSync from another thread waits for a main loop given up";
  EXPECT_FALSE(*other.answered);
  EXPECT_FALSE(*other.ran);
}

TEST(RunLoopMainQueue, ThreadThatClaimsTheMainLoopIsTheMainThread) {
  ASSERT_TRUE(RunLoop::main().claimCurrentThread());
  EXPECT_TRUE(isMainThread());
  bool mainElsewhere = true;
  std::thread([&] { mainElsewhere = isMainThread(); }).join();
  EXPECT_FALSE(mainElsewhere);
}

TEST(RunLoopMainQueue, WorkFromOtherThreadsRunsOnTheMainThreadInOrder) {
  ASSERT_TRUE(RunLoop::main().claimCurrentThread());
  std::vector<int> order;
  bool syncRanOnMain = false;
  bool syncAnswered = false;
  std::thread worker([&] {
    post([&] { order.push_back(1); });
    syncAnswered = runSync([&] {
      syncRanOnMain = isMainThread();
      order.push_back(2);
    });
    post([&] { order.push_back(3); });
  });
  RunLoop::main().runInMode(RunLoopMode::kDefault, [&] { return order.size() == 3; });
  worker.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(syncRanOnMain);
  EXPECT_TRUE(syncAnswered);
}

}  // namespace
}  // namespace korvo::platform
