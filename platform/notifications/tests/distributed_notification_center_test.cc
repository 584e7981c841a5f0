/*
 * Tests DistributedNotificationCenter inside one process, with the user's runtime folders isolated
 * per test. Observers added through observe are remembered and removed in TearDown, because the
 * default center is shared by every test. Delivery needs the main run loop, so tests pump it with
 * runMainLoopUntil, and flush relies on datagrams of one socket arriving in order to know that
 * earlier posts were delivered.
 */
#include "platform/notifications/distributed_notification_center.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime_dirs/testing/isolated_user_dirs.h"
#include "platform/runloop/run_loop.h"

namespace korvo::platform {
namespace {

using Objects = std::vector<std::optional<std::string>>;

class DistributedNotificationCenterTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Ids a test has already removed itself are passed again here.
    for (const DistributedObserverId id : observers_) center_.removeObserver(id);
  }

  DistributedObserverId observe(const std::string& name, const std::optional<std::string>& object,
                                DistributedNotificationCenter::Block block) {
    auto added = center_.addObserver(name, object, std::move(block));
    EXPECT_TRUE(added) << added.error().message();
    // Recorded before returning, so TearDown also removes observers a test never removes itself.
    observers_.push_back(*added);
    return *added;
  }

  DistributedObserverId collectObjects(const std::string& name, const std::optional<std::string>& object,
                                       Objects& into) {
    return observe(name, object,
                   [&into](const DistributedNotification& note) { into.push_back(note.object); });
  }

  void post(const std::string& name, const std::optional<std::string>& object) {
    const auto result = center_.postNotification(name, object);
    ASSERT_TRUE(result) << result.error().message();
  }

  // Runs the main loop until done answers true; the deadline only stops a
  // test whose notification never comes.
  static bool runMainLoopUntil(const std::function<bool()>& done) {
    RunLoop& loop = RunLoop::main();
    // The timer only stops the loop; the answer is done() read afterwards, so a run ended by the
    // timer reports false.
    const TimerId deadline =
        loop.addTimer(std::chrono::seconds(10), false, RunLoopMode::kCommon, [&loop] { loop.stop(); });
    loop.runInMode(RunLoopMode::kDefault, done);
    // Cancelled so that it cannot stop the main loop during a later test.
    loop.cancelTimer(deadline);
    return done();
  }

  // Datagrams of one socket arrive in order: once this post is back, every
  // earlier one has been delivered.
  void flush() {
    bool back = false;
    // Added directly rather than through observe, since it is removed here and must not reach
    // TearDown.
    const DistributedObserverId sentinel =
        center_
            .addObserver("test.Sentinel", std::nullopt,
                         [&back](const DistributedNotification&) { back = true; })
            .value();
    post("test.Sentinel", std::nullopt);
    EXPECT_TRUE(runMainLoopUntil([&] { return back; }));
    center_.removeObserver(sentinel);
  }

  testing::IsolatedUserDirs runtime_;
  DistributedNotificationCenter& center_ = DistributedNotificationCenter::defaultCenter();
  std::vector<DistributedObserverId> observers_;
};

TEST_F(DistributedNotificationCenterTest, DeliveryWaitsForTheMainLoopAndRunsOnItsThread) {
  std::vector<bool> onMainThread;
  observe("app.Changed", std::nullopt,
          [&](const DistributedNotification&) { onMainThread.push_back(RunLoop::main().isOwnerThread()); });

  post("app.Changed", "app");
  // The post has returned but no block ran yet: blocks run only when the main loop runs.
  EXPECT_TRUE(onMainThread.empty());
  ASSERT_TRUE(runMainLoopUntil([&] { return !onMainThread.empty(); }));

  EXPECT_EQ(onMainThread, std::vector<bool>{true});
}

TEST_F(DistributedNotificationCenterTest, ObserverWithAnObjectGetsOnlyThatObject) {
  Objects any, app, empty, other;
  collectObjects("app.Changed", std::nullopt, any);
  collectObjects("app.Changed", "app", app);
  collectObjects("app.Changed", "", empty);
  collectObjects("app.Changed", "other", other);

  // Expected: any gets all four in order, app only "app", empty only "" (not the missing object)
  // and other nothing; "app.changed" and "app.Other" reach no one.
  const Objects posted = {std::nullopt, "app", "", "x"};
  for (const auto& object : posted) post("app.Changed", object);
  post("app.changed", "app");
  post("app.Other", "app");
  flush();

  EXPECT_EQ(any, posted);
  EXPECT_EQ(app, Objects{"app"});
  EXPECT_EQ(empty, Objects{""});
  EXPECT_EQ(other, Objects{});
}

TEST_F(DistributedNotificationCenterTest, BurstPostedWhileTheMainLoopIsIdleArrivesWholeAndInOrder) {
  Objects received;
  collectObjects("app.Burst", std::nullopt, received);

  Objects posted;
  // A hundred posts in a row with the main loop idle; dropped staying 0 shows that no post ran out
  // its wait for a full queue.
  for (int i = 0; i < 100; ++i) {
    posted.emplace_back(std::to_string(i));
    const auto result = center_.postNotification("app.Burst", posted.back());
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->dropped, 0);
  }
  ASSERT_TRUE(runMainLoopUntil([&] { return received.size() >= posted.size(); }));

  EXPECT_EQ(received, posted);
}

// Each delivery posts the next notification, and the listener has queued it
// before the block returns: the main loop still gets to its other work.
TEST_F(DistributedNotificationCenterTest, AStreamOfArrivalsLeavesTheMainLoopItsOtherWork) {
  constexpr int kStream = 40;
  int delivered = 0;
  std::optional<int> deliveredWhenOtherWorkRan;
  observe("app.Stream", std::nullopt, [&](const DistributedNotification&) {
    // Only the first delivery queues the other work, which records how many deliveries had run
    // when the loop reached it.
    if (++delivered == 1) RunLoop::main().post([&] { deliveredWhenOtherWorkRan = delivered; });
    if (delivered < kStream) {
      post("app.Stream", std::nullopt);
      // Gives the listener time to take the next post, so an arrival is already pending whenever
      // the block returns.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  post("app.Stream", std::nullopt);
  ASSERT_TRUE(runMainLoopUntil([&] { return delivered >= kStream && deliveredWhenOtherWorkRan; }));

  // Under 40 means the other work ran while the stream was still going.
  EXPECT_LT(*deliveredWhenOtherWorkRan, kStream);
}

TEST_F(DistributedNotificationCenterTest, RemovalFromAnotherThreadWaitsForTheRunningBlock) {
  std::atomic<bool> removing{false};
  std::atomic<bool> blockReturned{false};
  std::atomic<bool> returnedBeforeRemoval{false};
  std::atomic<bool> removed{false};
  std::thread remover;
  DistributedObserverId id{};
  id = center_
           .addObserver("app.Changed", std::nullopt,
                        [&](const DistributedNotification&) {
                          // Started inside the block, so the removal begins while the block still
                          // runs on the main thread.
                          remover = std::thread([&] {
                            removing = true;
                            center_.removeObserver(id);
                            // True only when removeObserver returned after the block had set
                            // blockReturned.
                            returnedBeforeRemoval = blockReturned.load();
                            // Sets removed on the main loop, so the loop keeps running until after
                            // the removal has returned.
                            RunLoop::main().post([&] { removed = true; });
                          });
                          while (!removing) std::this_thread::yield();
                          // Time for a removal that does not wait to return first.
                          std::this_thread::sleep_for(std::chrono::milliseconds(50));
                          blockReturned = true;
                        })
           .value();

  post("app.Changed", std::nullopt);
  const bool done = runMainLoopUntil([&] { return removed.load(); });
  // Joined before any assertion can return, since destroying a joinable std::thread ends the
  // process.
  if (remover.joinable()) remover.join();

  ASSERT_TRUE(done);
  EXPECT_TRUE(returnedBeforeRemoval);
}

TEST_F(DistributedNotificationCenterTest, ObserverRemovedByAnEarlierBlockOfTheSameDeliveryIsNotCalled) {
  Objects removedOnes;
  DistributedObserverId removed{};
  // This block removes the other observer of the same name while the same notification is being
  // delivered.
  observe("app.Changed", std::nullopt,
          [&](const DistributedNotification&) { center_.removeObserver(removed); });
  // removed is set before the post, so the first block removes this observer by its real id.
  removed = collectObjects("app.Changed", std::nullopt, removedOnes);

  post("app.Changed", std::nullopt);
  flush();

  EXPECT_EQ(removedOnes, Objects{});
}

TEST_F(DistributedNotificationCenterTest, RemovingTheLastObserverRemovesTheSocketFile) {
  const DistributedObserverId id =
      observe("app.Changed", std::nullopt, [](const DistributedNotification&) {});
  const std::filesystem::path folder = std::filesystem::path(runtime_.runtime()) / "korvo-notify" / "distributed";
  // addObserver has already bound the socket, so its file is in the channel folder.
  ASSERT_FALSE(std::filesystem::is_empty(folder));

  center_.removeObserver(id);

  // With no other observer left, the socket is closed and its file removed before removeObserver
  // returns.
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace
}  // namespace korvo::platform
