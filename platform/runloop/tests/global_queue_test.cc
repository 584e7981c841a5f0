#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "platform/runloop/global_queue.h"

namespace korvo::platform {
namespace {

// Generous: only a broken queue (blocks serialised, or never run) gets near it.
constexpr auto kPatience = std::chrono::seconds(30);

TEST(RunLoopGlobalQueue, BlockingBlocksDoNotHoldEachOtherUp) {
  struct Shared {
    std::promise<void> secondStarted;
    std::promise<std::thread::id> firstDone;
  };
  auto shared = std::make_shared<Shared>();
  auto done = shared->firstDone.get_future();
  // The first block waits for the second: one thread for both would deadlock.
  ASSERT_TRUE(dispatchGlobalAsync([shared] {
    shared->secondStarted.get_future().wait();
    shared->firstDone.set_value(std::this_thread::get_id());
  }));
  ASSERT_TRUE(dispatchGlobalAsync([shared] { shared->secondStarted.set_value(); }));
  ASSERT_EQ(done.wait_for(kPatience), std::future_status::ready);
  EXPECT_NE(done.get(), std::this_thread::get_id());
}

}  // namespace
}  // namespace korvo::platform
