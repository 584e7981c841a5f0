#include <gtest/gtest.h>

#include <thread>

#include "platform/runloop/main_queue.h"
#include "platform/runloop/run_loop.h"

namespace korvo::platform {
namespace {

// First: the other tests leave the main loop claimed for the rest of the process.
TEST(RunLoopMainQueue, RunSyncAnswersFalseAtOnceWhileNoThreadServesTheMainLoop) {
  bool ran = false;
  EXPECT_FALSE(runSync([&] { ran = true; }));
  // Nothing was left queued for a later main thread either.
  ASSERT_TRUE(RunLoop::main().claimCurrentThread());
  RunLoop::main().pump();
  EXPECT_FALSE(ran);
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
