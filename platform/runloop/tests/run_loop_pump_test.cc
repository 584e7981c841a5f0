#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/unique_fd.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/testing/manual_clock.h"
#include "platform/runloop/testing/run_loop_test_access.h"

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

  // With nothing left behind, the observers the failed pass skipped still
  // wake the host, to see what the pass changed.
  int observed = 0;
  loop.addPassObserver([&] { ++observed; });
  loop.post([] { throw std::runtime_error("the only block fails"); });
  EXPECT_THROW(loop.pump(), std::runtime_error);
  EXPECT_EQ(observed, 0);
  ASSERT_TRUE(readableWithin(loop, 0)) << "nothing wakes the host for the observers";
  loop.pump();
  EXPECT_EQ(observed, 1);
  // Back in the default mode: its timers arm the descriptor again.
  bool fired = false;
  loop.addTimer(std::chrono::milliseconds(1), false, RunLoopMode::kDefault, [&] { fired = true; });
  ASSERT_TRUE(readableWithin(loop, 10'000));
  loop.pump();
  EXPECT_TRUE(fired);
}

// --- A pump's block budget -------------------------------------------------

struct BudgetCase {
  const char* name;
  // Where the budget is used up in the first pass: "timer", "block 0" or
  // nowhere (null).
  const char* spentBy;
  // What each pump ran, in order.
  std::vector<std::vector<std::string>> pumps;
};

TEST(RunLoopPumpBudget, BlocksLeftOverWaitInOrderForTheNextPump) {
  constexpr auto kBudget = std::chrono::milliseconds(4);
  const BudgetCase cases[] = {
      {"a block that uses the budget up leaves the rest",
       "block 0",
       {{"timer", "source", "block 0", "observer"}, {"source", "block 1", "block 2", "block 3", "observer"}}},
      {"timers that use it up still let one block run",
       "timer",
       {{"timer", "source", "block 0", "observer"}, {"source", "block 1", "block 2", "block 3", "observer"}}},
      {"blocks within the budget all run",
       nullptr,
       {{"timer", "source", "block 0", "block 1", "block 2", "block 3", "observer"}}},
  };
  for (const BudgetCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunLoop loop;
    ASSERT_TRUE(loop.claimCurrentThread());
    // Only this clock counts the budget: the loop's own one never moves.
    auto budgetClock = std::make_shared<testing::ManualClock>();
    RunLoopTestAccess::setBudgetClock(loop, budgetClock);
    std::vector<std::string> ran;
    const auto run = [&](std::string what) {
      if (c.spentBy != nullptr && what == c.spentBy) budgetClock->advance(kBudget);
      ran.push_back(std::move(what));
    };
    loop.addTimer(Duration(0), false, RunLoopMode::kDefault, [&] { run("timer"); });
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
    ASSERT_EQ(write(writeEnd.get(), "x", 1), 1);  // readable from now on
    const SourceId source = loop.addFileDescriptorSource(readEnd.get(), [&] { run("source"); });
    for (int i = 0; i < 4; ++i) loop.post([&run, i] { run("block " + std::to_string(i)); });
    loop.addPassObserver([&] { run("observer"); });

    std::vector<std::vector<std::string>> pumps;
    while (pumps.size() < c.pumps.size()) {
      ASSERT_TRUE(readableWithin(loop, 0)) << "work left after " << pumps.size() << " pumps";
      loop.pump(RunLoopMode::kDefault, kBudget);
      pumps.push_back(std::exchange(ran, {}));
    }
    EXPECT_EQ(pumps, c.pumps);
    loop.removeSource(source);
    EXPECT_FALSE(readableWithin(loop, 0)) << "the queue is served";
  }
}

// --- Inside a pass ------------------------------------------------------------

TEST(RunLoopInPass, WhatAPassRunsIsInItAndItsObserversAreNot) {
  RunLoop loop;
  ASSERT_TRUE(loop.claimCurrentThread());
  std::vector<std::pair<std::string, bool>> seen;
  const auto note = [&](std::string where) { seen.emplace_back(std::move(where), loop.isInPass()); };
  bool offOwner = true;
  loop.addTimer(Duration(0), false, RunLoopMode::kDefault, [&] { note("timer"); });
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
  ASSERT_EQ(write(writeEnd.get(), "x", 1), 1);
  const SourceId source = loop.addFileDescriptorSource(readEnd.get(), [&] {
    note("source");
    std::thread([&] { offOwner = loop.isInPass(); }).join();
  });
  bool nested = false;
  loop.post([&] {
    note("block");
    nested = true;
    // The nested pass's observers run while this block, and so its pass, is at work.
    loop.post([] {});
    loop.pump(RunLoopMode::kEventTracking);
    nested = false;
    note("block after a nested pass");
  });
  loop.addPassObserver([&] { note(nested ? "observer of a nested pass" : "observer"); });
  note("before");
  loop.pump();
  loop.removeSource(source);
  note("after");
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"before", false},
                                                             {"timer", true},
                                                             {"source", true},
                                                             {"block", true},
                                                             {"source", true},
                                                             {"observer of a nested pass", true},
                                                             {"block after a nested pass", true},
                                                             {"observer", false},
                                                             {"after", false}}));
  EXPECT_FALSE(offOwner) << "another thread runs nothing of the pass";
}

}  // namespace
}  // namespace korvo::platform
