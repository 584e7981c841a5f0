#include <pthread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/runloop/serial_queue.h"

namespace korvo::platform {
namespace {

constexpr auto kPatience = std::chrono::seconds(30);

TEST(SerialQueue, BlocksRunOneAtATimeInOrderOnTheQueuesOwnThread) {
  constexpr int kThreads = 4;
  constexpr int kPostsEach = 500;
  SerialQueue queue("korvo.reachprobe");
  std::map<int, std::vector<int>> received;  // touched by queue blocks only
  std::set<std::thread::id> threads;
  std::atomic<int> running{0};
  bool overlapped = false;
  bool allCurrent = true;

  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPostsEach; ++i) {
        queue.async([&, t, i] {
          overlapped |= ++running > 1;
          threads.insert(std::this_thread::get_id());
          allCurrent &= queue.isCurrent();
          received[t].push_back(i);
          --running;
        });
      }
    });
  }
  for (auto& poster : posters) poster.join();
  char name[16] = {};
  // FIFO: this block runs after everything queued above.
  ASSERT_TRUE(queue.sync([&] { pthread_getname_np(pthread_self(), name, sizeof name); }));

  EXPECT_FALSE(overlapped);
  EXPECT_TRUE(allCurrent);
  EXPECT_FALSE(queue.isCurrent());
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_NE(*threads.begin(), std::this_thread::get_id());
  EXPECT_STREQ(name, "korvo.reachprob");  // the kernel keeps 15 characters
  for (const auto& [thread, sequence] : received) {
    ASSERT_EQ(sequence.size(), static_cast<std::size_t>(kPostsEach));
    for (int i = 0; i < kPostsEach; ++i) ASSERT_EQ(sequence[i], i) << "thread " << thread;
  }
}

TEST(SerialQueue, SyncFromTheQueueItselfRunsInline) {
  SerialQueue queue("korvo.inline");
  bool ran = false;
  bool answered = false;
  ASSERT_TRUE(queue.sync([&] { answered = queue.sync([&] { ran = true; }); }));
  EXPECT_TRUE(answered);
  EXPECT_TRUE(ran);
}

TEST(SerialQueue, ReleaseRunsWhatWasQueuedFirst) {
  auto queue = std::make_unique<SerialQueue>("korvo.drain");
  std::atomic<int> ran{0};
  for (int i = 0; i < 100; ++i) queue->async([&] { ++ran; });
  queue.reset();
  EXPECT_EQ(ran, 100);
}

// A block queued before the release is inside a nested run: the release must neither end
// that run early nor wait forever for the queue's own run.
TEST(SerialQueue, ReleaseLeavesANestedRunToItsOwnEnd) {
  enum class End { kOwnCondition, kOwnStop };
  for (const End end : {End::kOwnCondition, End::kOwnStop}) {
    SCOPED_TRACE(end == End::kOwnCondition ? "own condition" : "own stop");
    auto queue = std::make_unique<SerialQueue>("korvo.nested");
    RunLoop& loop = queue->runLoop();
    std::atomic<bool> ownEnd{false};
    std::promise<void> nestedStarted;
    std::promise<bool> nestedEnded;  // whether it ended after its own end was given
    std::atomic<bool> laterBlockRan{false};
    queue->async([&] {
      nestedStarted.set_value();
      loop.runInMode(RunLoopMode::kEventTracking,
                     [&] { return end == End::kOwnCondition && ownEnd.load(); });
      nestedEnded.set_value(ownEnd.load());
    });
    queue->async([&] { laterBlockRan = true; });
    nestedStarted.get_future().wait();

    auto release = std::async(std::launch::async, [&] { queue.reset(); });
    auto ended = nestedEnded.get_future();
    // Time enough for the release to queue its end, which the nested run must not take.
    EXPECT_EQ(ended.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    ownEnd = true;
    if (end == End::kOwnStop) {
      loop.stop();
    } else {
      loop.post([] {});  // wakes the nested run to check its condition
    }
    if (release.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << "the release did not return";
      loop.stop();  // ends the queue's run, so the test can go on
    }
    release.wait();
    EXPECT_TRUE(ended.get());
    EXPECT_TRUE(laterBlockRan);
  }
}

TEST(SerialQueue, LastReleaseFromItsOwnBlockLetsTheThreadDrainAndEnd) {
  struct Shared {
    std::promise<void> released;
    std::promise<void> laterBlockRan;
    std::shared_ptr<SerialQueue> queue;
  };
  auto shared = std::make_shared<Shared>();
  auto queue = std::make_shared<SerialQueue>("korvo.selfrelease");
  shared->queue = queue;
  auto released = shared->released.get_future().share();
  auto laterBlockRan = shared->laterBlockRan.get_future();

  queue->async([shared, released] {
    released.wait();
    // Drops the last reference on the queue's own thread: joining here would
    // throw resource_deadlock_would_occur and end the process.
    shared->queue.reset();
  });
  queue->async([shared] { shared->laterBlockRan.set_value(); });
  queue.reset();
  shared->released.set_value();
  EXPECT_EQ(laterBlockRan.wait_for(kPatience), std::future_status::ready);
}

TEST(SerialQueue, TimersOfItsRunLoopFireOnTheQueue) {
  SerialQueue queue("korvo.timer");
  std::promise<bool> fired;
  auto onQueue = fired.get_future();
  queue.runLoop().addTimer(std::chrono::milliseconds(1), false, RunLoopMode::kDefault,
                           [&] { fired.set_value(queue.isCurrent()); });
  ASSERT_EQ(onQueue.wait_for(kPatience), std::future_status::ready);
  EXPECT_TRUE(onQueue.get());
}

}  // namespace
}  // namespace korvo::platform
