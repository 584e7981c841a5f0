/*
 * Exercises a RunLoop used from several threads. Blocks handed to post or runSync by any thread
 * run on the owner, the thread whose claimCurrentThread succeeded. stop ends one run. giveUp drops
 * queued blocks and makes runSync from other threads answer false until serveAgain. Tests that
 * must know a block is queued wait for pollDescriptor to turn readable. Waits that could hang go
 * through returnsWithin with kPatience, so a fault fails the test instead of stalling it.
 */
#include <poll.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/testing/returns_within.h"
#include "platform/runloop/run_loop.h"

namespace korvo::platform {
namespace {

using korvo::testing::returnsWithin;

// Generous: only a wait that never ends gets near it.
constexpr auto kPatience = std::chrono::seconds(10);

void waitReadable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  ASSERT_EQ(poll(&entry, 1, -1), 1);
}

TEST(RunLoopThreads, PostsFromManyThreadsAllArriveInOrderPerThread) {
  constexpr int kThreads = 8;
  constexpr int kPostsEach = 2000;
  RunLoop loop;
  ASSERT_TRUE(loop.claimCurrentThread());
  std::map<int, std::vector<int>> received;  // touched on the owner thread only
  // Like received, these are changed only inside blocks, so only the owner writes them, and the
  // run's condition reads them on that same thread.
  int total = 0;
  int offOwner = 0;

  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPostsEach; ++i) {
        loop.post([&, t, i] {
          if (!loop.isOwnerThread()) ++offOwner;
          received[t].push_back(i);
          ++total;
        });
      }
    });
  }
  // Runs until all 8 × 2000 = 16000 blocks have run; the posters are joined only after that.
  loop.runInMode(RunLoopMode::kDefault, [&] { return total == kThreads * kPostsEach; });
  for (auto& poster : posters) poster.join();

  EXPECT_EQ(offOwner, 0);
  ASSERT_EQ(received.size(), static_cast<std::size_t>(kThreads));
  for (const auto& [thread, sequence] : received) {
    ASSERT_EQ(sequence.size(), static_cast<std::size_t>(kPostsEach)) << "thread " << thread;
    // Each thread's numbers must come as 0 to 1999 in order; how the threads interleave is not
    // checked.
    for (int i = 0; i < kPostsEach; ++i) ASSERT_EQ(sequence[i], i) << "thread " << thread;
  }
}

// The test's thread owns the loop and runs it while `other` works on a
// thread of its own; `other` ends the run with stop().
class RunLoopAcrossThreads : public ::testing::Test {
 protected:
  RunLoopAcrossThreads() { EXPECT_TRUE(loop.claimCurrentThread()); }

  void runAlongside(const std::function<void()>& other) {
    std::thread thread(other);
    // Blocks until stop; an `other` that never calls stop leaves the test hanging here.
    loop.run();
    thread.join();
  }

  RunLoop loop;
};

TEST_F(RunLoopAcrossThreads, RunSyncRunsOnTheOwnerAndWaits) {
  bool ranOnOwner = false;
  bool sawEffect = false;
  bool answered = false;
  runAlongside([&] {
    answered = loop.runSync([&] { ranOnOwner = loop.isOwnerThread(); });
    sawEffect = ranOnOwner;  // written by the owner before runSync returned
    loop.stop();
  });
  EXPECT_TRUE(answered);
  EXPECT_TRUE(sawEffect);
}

TEST_F(RunLoopAcrossThreads, RunSyncHandsTheBlocksExceptionToTheCaller) {
  bool caught = false;
  runAlongside([&] {
    try {
      // The exception thrown on the owner comes out of runSync on this thread.
      loop.runSync([] { throw std::runtime_error("refused"); });
    } catch (const std::runtime_error&) {
      caught = true;
    }
    loop.stop();
  });
  EXPECT_TRUE(caught);
}

TEST_F(RunLoopAcrossThreads, StopEndsTheRunItReachesAndOnlyThatOne) {
  std::atomic<bool> running{false};
  loop.post([&] { running = true; });
  runAlongside([&] {
    while (!running) std::this_thread::yield();
    // stop is sent only once the run has served the posted block, so it reaches a run that is in
    // progress.
    loop.stop();
  });
  EXPECT_TRUE(running);

  // Spent on that run: the next one lasts until its own condition holds.
  bool ran = false;
  loop.post([&] { ran = true; });
  loop.runInMode(RunLoopMode::kDefault, [&] { return ran; });
  EXPECT_TRUE(ran);
}

TEST_F(RunLoopAcrossThreads, TimerAddedFromAnotherThreadWakesABlockedRun) {
  bool fired = false;
  runAlongside([&] {
    // Added while the run waits with nothing due, so the run must wake to take the new 1 ms
    // deadline; the callback then ends the run.
    loop.addTimer(std::chrono::milliseconds(1), false, RunLoopMode::kDefault, [&] {
      fired = true;
      loop.stop();
    });
  });
  EXPECT_TRUE(fired);
}

TEST(RunLoopThreads, RunSyncOnTheOwnerRunsInline) {
  RunLoop loop;
  ASSERT_TRUE(loop.claimCurrentThread());
  bool ran = false;
  // No run is going: on the owner, runSync calls the block directly and answers true.
  EXPECT_TRUE(loop.runSync([&] { ran = true; }));
  EXPECT_TRUE(ran);
}

TEST(RunLoopThreads, RunSyncAnswersFalseWhenTheLoopGoesAwayFirst) {
  auto loop = std::make_unique<RunLoop>();
  std::atomic<bool> answered{true};
  // No thread serves this loop, and answered starts true, so a false can come only from runSync.
  std::thread worker([&] { answered = loop->runSync([] {}); });
  waitReadable(loop->pollDescriptor());  // the block is queued
  // Destroying the loop while the block is still queued must release the worker with false.
  loop.reset();
  worker.join();
  EXPECT_FALSE(answered);
}

TEST(RunLoopThreads, GivingUpWakesAWaitingRunSyncAndDropsWhatIsQueued) {
  // Shared with the waiter, which a fault leaves waiting past the test.
  struct Shared {
    RunLoop loop;
    std::atomic<bool> answered{true};
    bool waitedRan = false;
  };
  const auto shared = std::make_shared<Shared>();
  RunLoop& loop = shared->loop;
  ASSERT_TRUE(loop.claimCurrentThread());
  std::thread waiter([shared] { shared->answered = shared->loop.runSync([shared] { shared->waitedRan = true; }); });
  waitReadable(loop.pollDescriptor());  // the block is queued
  bool postedRan = false;
  loop.post([&] { postedRan = true; });
  // Both the posted block and the one queued by runSync are dropped, and the waiter is released.
  loop.giveUp();
  ASSERT_TRUE(returnsWithin(kPatience, [waiter = std::move(waiter)]() mutable { waiter.join(); }))
      << "runSync still waits after the loop was given up";
  EXPECT_FALSE(shared->answered);
  EXPECT_FALSE(loop.isServed());
  // A pump after giveUp shows the blocks were dropped, not just put off.
  loop.pump();
  EXPECT_FALSE(shared->waitedRan);
  EXPECT_FALSE(postedRan);
}

// A caller that stops waiting while its block is queued takes it back; one
// that stops while the block runs has its answer when the block ends.
TEST(RunLoopThreads, RunSyncGivesUpWaitingWhenItsCallerStopsWantingTheAnswer) {
  for (const bool runsFirst : {false, true}) {
    SCOPED_TRACE(runsFirst ? "the block runs when the caller stops" : "the block is queued when the caller stops");
    struct Shared {
      RunLoop loop;
      std::atomic<bool> answered;
      std::atomic<bool> ran{false};
      std::atomic<bool> running{false};
      std::promise<void> stopped;
      std::thread::id askedOn;
    };
    const auto shared = std::make_shared<Shared>();
    // Preset to the opposite of the expected answer, so only runSync can make it right.
    shared->answered = !runsFirst;  // the wrong answer
    ASSERT_TRUE(shared->loop.claimCurrentThread());
    std::thread waiter([shared, runsFirst] {
      // The second block answers whether the caller still wants the answer; once it returns false,
      // runSync stops waiting.
      shared->answered = shared->loop.runSync(
          [shared] {
            shared->running = true;
            // Until the caller has stopped wanting the answer; a caller that
            // never asks leaves the test failing, not hanging.
            shared->stopped.get_future().wait_for(kPatience);
            shared->ran = true;
          },
          [shared, runsFirst] {
            // In the running case, keep wanting the answer until the block has started, so the
            // caller stops in the middle of the block.
            if (runsFirst && !shared->running) return true;
            // Recorded to check that the question is asked on the waiting thread, not on the
            // owner.
            shared->askedOn = std::this_thread::get_id();
            shared->stopped.set_value();
            return false;
          },
          std::chrono::milliseconds(1));
    });
    const std::thread::id waiterId = waiter.get_id();
    if (runsFirst) {
      waitReadable(shared->loop.pollDescriptor());
      // The owner runs the block inside this pump, where the block waits on `stopped` until the
      // waiter's second block sets it.
      shared->loop.pump();
    }
    ASSERT_TRUE(returnsWithin(kPatience, [waiter = std::move(waiter)]() mutable { waiter.join(); }))
        << "runSync still waits for a block nobody runs";
    shared->loop.pump();  // a block still queued would run now
    // If the block was queued, runSync takes it back and answers false, and the block never runs.
    // If it was running, the answer is true once it ends.
    EXPECT_EQ(shared->answered, runsFirst);
    EXPECT_EQ(shared->ran, runsFirst);
    EXPECT_EQ(shared->askedOn, waiterId);
  }
}

TEST(RunLoopThreads, GivenUpOnlyTheOwnerRunsBlocksUntilItServesAgain) {
  RunLoop loop;
  ASSERT_TRUE(loop.claimCurrentThread());
  loop.giveUp();
  int ran = 0;
  bool answered = true;
  std::thread([&] {
    loop.post([&] { ++ran; });
    // On a given-up loop the block posted here is dropped, and this runSync answers false.
    answered = loop.runSync([&] { ++ran; });
  }).join();
  EXPECT_FALSE(answered);
  EXPECT_TRUE(loop.runSync([&] { ++ran; }));
  loop.pump();
  // Only the owner's inline runSync ran; the pump finds nothing from the other thread.
  EXPECT_EQ(ran, 1);

  loop.serveAgain();
  EXPECT_TRUE(loop.isServed());
  std::thread waiter([&] { answered = loop.runSync([&] { ++ran; }); });
  loop.runInMode(RunLoopMode::kDefault, [&] { return ran == 2; });
  waiter.join();
  EXPECT_TRUE(answered);
}

TEST(RunLoopThreads, OnlyTheOwnerThreadMayDriveTheLoop) {
  RunLoop loop;
  ASSERT_TRUE(loop.claimCurrentThread());
  bool otherClaimed = true;
  std::thread([&] { otherClaimed = loop.claimCurrentThread(); }).join();
  EXPECT_FALSE(otherClaimed);
  // A pump from any thread but the owner ends the process with a message containing does not own
  // it.
  EXPECT_DEATH(std::thread([&] { loop.pump(); }).join(), "does not own it");
}

}  // namespace
}  // namespace korvo::platform
