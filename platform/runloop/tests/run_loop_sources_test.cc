/*
 * Drives descriptor and signal sources through ManualLoop's pump. A descriptor source is called
 * while its descriptor is ready and not after removeSource. A second source on the same
 * descriptor, a negative descriptor, or a signal the thread has not blocked is refused with
 * SourceId::kNoSource. Pipe gives each test a nonblocking pipe. ScopedBlockedSignal blocks the
 * signal before any signal source is added and restores the thread's mask and the signal's action
 * at the end.
 */
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <thread>
#include <vector>

#include "common/testing/few_descriptors.h"
#include "platform/runloop/signals.h"
#include "platform/runloop/testing/manual_loop.h"

namespace korvo::platform {
namespace {

struct Pipe {
  // Nonblocking, so take() on an empty pipe returns false instead of waiting.
  Pipe() { EXPECT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0); }
  ~Pipe() {
    close(fds[0]);
    close(fds[1]);
  }
  int readEnd() const { return fds[0]; }
  int writeEnd() const { return fds[1]; }
  void put() const { ASSERT_EQ(write(fds[1], "x", 1), 1); }
  // Whether a byte was there to take.
  bool take() const {
    char byte;
    // On the nonblocking pipe a read with nothing waiting gives -1, so this is false.
    return read(fds[0], &byte, 1) == 1;
  }
  int fds[2] = {-1, -1};
};

TEST(RunLoopSources, DescriptorSourceFiresWhileReadableUntilRemoved) {
  ManualLoop m;
  Pipe pipe;
  int calls = 0;
  const SourceId id = m.loop.addFileDescriptorSource(pipe.readEnd(), [&] {
    ++calls;
    // Taking the byte ends readiness; otherwise every later pump would call again.
    pipe.take();
  });
  ASSERT_NE(id, SourceId::kNoSource);
  m.loop.pump();
  EXPECT_EQ(calls, 0);
  pipe.put();
  m.loop.pump();
  m.loop.pump();
  EXPECT_EQ(calls, 1);
  // The pipe is readable again before removal, so a count still at 1 shows the removal worked and
  // not a lack of data.
  pipe.put();
  m.loop.removeSource(id);
  m.loop.pump();
  EXPECT_EQ(calls, 1);
}

TEST(RunLoopSources, WritableInterestFiresWhenTheDescriptorTakesData) {
  ManualLoop m;
  Pipe pipe;
  int calls = 0;
  m.loop.addFileDescriptorSource(pipe.writeEnd(), [&] { ++calls; }, FdInterest::kWritable);
  m.loop.pump();
  EXPECT_EQ(calls, 1);
}

TEST(RunLoopSources, RefusedDescriptorsAnswerNoSource) {
  ManualLoop m;
  Pipe pipe;
  ASSERT_NE(m.loop.addFileDescriptorSource(pipe.readEnd(), [] {}), SourceId::kNoSource);
  // A descriptor that already has a source is refused, and so is a negative one.
  EXPECT_EQ(m.loop.addFileDescriptorSource(pipe.readEnd(), [] {}), SourceId::kNoSource);
  EXPECT_EQ(m.loop.addFileDescriptorSource(-1, [] {}), SourceId::kNoSource);
}

TEST(RunLoopSources, ReadinessConsumedByANestedRunIsNotReportedAgain) {
  ManualLoop m;
  Pipe first;
  Pipe second;
  int taken = 0;
  int emptyWakeUps = 0;
  m.loop.addFileDescriptorSource(second.readEnd(), [&] { ++(second.take() ? taken : emptyWakeUps); });
  m.loop.addFileDescriptorSource(first.readEnd(), [&] {
    first.take();
    // The nested run serves `second`, which takes its byte; the outer pass must then not call
    // `second` for readiness that is gone, which would count an empty wake-up.
    m.loop.runInMode(RunLoopMode::kEventTracking, [&] { return taken > 0; });
  });
  // Ready in this order, so the outer pass meets `first` before `second`.
  first.put();
  second.put();
  m.loop.pump();
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(emptyWakeUps, 0);
}

// Blocks a signal for the test's thread and puts mask and action back after.
class ScopedBlockedSignal {
 public:
  explicit ScopedBlockedSignal(int signo) : signo_(signo) {
    pthread_sigmask(SIG_SETMASK, nullptr, &savedMask_);
    sigaction(signo, nullptr, &savedAction_);
    EXPECT_TRUE(blockSignals({signo}));
  }
  ~ScopedBlockedSignal() {
    // Pending instances are taken before the mask is restored; unblocking with one pending would
    // deliver it under the restored action, which for SIGUSR1 by default ends the process.
    discardPending();
    sigaction(signo_, &savedAction_, nullptr);
    pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
  }
  void deliver() const { pthread_kill(pthread_self(), signo_); }
  bool pending() const {
    sigset_t set;
    sigpending(&set);
    return sigismember(&set, signo_) == 1;
  }
  void discardPending() const {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signo_);
    const timespec zero{};
    // With a zero timeout each call takes one pending instance and returns -1 once none is left,
    // which ends the loop.
    while (sigtimedwait(&set, nullptr, &zero) == signo_) {
    }
  }

 private:
  int signo_;
  sigset_t savedMask_;
  struct sigaction savedAction_;
};

TEST(RunLoopSignals, EachDeliveryReachesTheSourceOnTheLoopThread) {
  ScopedBlockedSignal blocked(SIGUSR1);
  ManualLoop m;
  std::vector<std::thread::id> deliveredOn;
  ASSERT_NE(m.loop.addSignalSource(SIGUSR1, [&] { deliveredOn.push_back(std::this_thread::get_id()); }),
            SourceId::kNoSource);
  const pthread_t loopThread = pthread_self();
  for (std::size_t sent = 1; sent <= 2; ++sent) {
    // Sent from another thread at the loop thread, where it stays pending because it is blocked;
    // the source must still run on the loop thread.
    std::thread([&] { pthread_kill(loopThread, SIGUSR1); }).join();
    m.loop.pump();
    ASSERT_EQ(deliveredOn.size(), sent);
  }
  EXPECT_EQ(deliveredOn, std::vector<std::thread::id>(2, std::this_thread::get_id()));
}

TEST(RunLoopSignals, IgnoredButBlockedSignalStillReachesTheSource) {
  ScopedBlockedSignal blocked(SIGUSR1);
  signal(SIGUSR1, SIG_IGN);
  ManualLoop m;
  int deliveries = 0;
  m.loop.addSignalSource(SIGUSR1, [&] { ++deliveries; });
  blocked.deliver();
  m.loop.pump();
  EXPECT_EQ(deliveries, 1);
}

TEST(RunLoopSignals, UnblockedSignalIsRefused) {
  ManualLoop m;
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  // Precondition: SIGUSR2 is not blocked here, so the refusal below is for that reason alone.
  ASSERT_EQ(sigismember(&mask, SIGUSR2), 0);
  EXPECT_EQ(m.loop.addSignalSource(SIGUSR2, [] {}), SourceId::kNoSource);
}

TEST(RunLoopSignals, RemovingTheLastSourceLeavesTheSignalPending) {
  ScopedBlockedSignal blocked(SIGUSR1);
  ManualLoop m;
  int first = 0;
  int second = 0;
  const SourceId a = m.loop.addSignalSource(SIGUSR1, [&] { ++first; });
  const SourceId b = m.loop.addSignalSource(SIGUSR1, [&] { ++second; });
  blocked.deliver();
  m.loop.pump();
  // One delivery reaches both sources of the signal, one call each.
  EXPECT_EQ(first + second, 2);
  m.loop.removeSource(a);
  blocked.deliver();
  m.loop.pump();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  m.loop.removeSource(b);
  blocked.deliver();
  m.loop.pump();
  EXPECT_EQ(second, 2);
  // With no source left the loop no longer takes the signal, so it stays pending until the
  // destructor discards it.
  EXPECT_TRUE(blocked.pending());
}

TEST(RunLoopSignals, AFirstSourceWithoutADescriptorIsRefusedAndALaterOneWorks) {
  ScopedBlockedSignal blocked(SIGUSR1);
  ManualLoop m;
  {
    const korvo::testing::FewDescriptorsLeft none(0);
    // With no descriptor free the first source cannot be set up; `none` frees descriptors again at
    // the end of this scope.
    EXPECT_EQ(m.loop.addSignalSource(SIGUSR1, [] {}), SourceId::kNoSource);
  }
  int delivered = 0;
  ASSERT_NE(m.loop.addSignalSource(SIGUSR1, [&] { ++delivered; }), SourceId::kNoSource);
  blocked.deliver();
  m.loop.pump();
  EXPECT_EQ(delivered, 1);
}

}  // namespace
}  // namespace korvo::platform
