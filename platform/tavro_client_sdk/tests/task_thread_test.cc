#include "platform/tavro_client_sdk/task_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

namespace korvo::platform {
namespace {

TEST(TaskThread, RunsTasksInOrderOnOneThreadOfItsOwn) {
  TaskThread thread;
  std::vector<int> order;
  std::thread::id ranOn;
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(thread.post([&order, i] { order.push_back(i); }));
  }
  ASSERT_TRUE(thread.runAndWait([&] { ranOn = std::this_thread::get_id(); }));
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST(TaskThread, StopFinishesTheRunningTaskAndDropsTheRest) {
  TaskThread thread;
  std::promise<void> started;
  std::promise<void> release;
  std::atomic<int> ran = 0;
  thread.post([&] {
    started.set_value();
    release.get_future().wait();
    ++ran;
  });
  started.get_future().wait();
  // A waiter whose task never starts learns so instead of waiting forever.
  auto waiter = std::async(std::launch::async, [&] { return thread.runAndWait([&] { ++ran; }); });
  thread.post([&] { ++ran; });
  std::thread stopper([&] { thread.stop(); });
  // Posting is refused once stop has begun; only then may the first task end.
  while (thread.post([&] { ++ran; })) std::this_thread::yield();
  release.set_value();
  stopper.join();
  EXPECT_FALSE(waiter.get());
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(thread.runAndWait([] {}));
}

}  // namespace
}  // namespace korvo::platform
