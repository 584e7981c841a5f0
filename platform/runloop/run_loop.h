// A run loop: blocks posted from any thread, timers tagged with a mode, fd and
// signal sources, nested runs in a named mode; on epoll, eventfd, timerfd and
// signalfd. Driven by one owner thread; everything else is callable from any.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/runloop/clock.h"

namespace korvo::platform {

// The mode a timer is scheduled in, or that a run services. A loop runs in
// kDefault or in kEventTracking (a nested mouse loop); kCommon is a timer tag
// that fires in both. Posted blocks and sources are serviced in every run.
enum class RunLoopMode { kDefault, kEventTracking, kCommon };

// Whether a timer tagged `timerMode` may fire while the loop runs in `runMode`.
bool firesIn(RunLoopMode timerMode, RunLoopMode runMode);

enum class TimerId : std::uint64_t {};
enum class ObserverId : std::uint64_t {};
// kNoSource is what a refused source registration answers.
enum class SourceId : std::uint64_t { kNoSource = 0 };
enum class FdInterest { kReadable, kWritable };

class RunLoopTestAccess;

// What a loop or a queue that cannot be made throws: the system has none of
// what it needs left (descriptors, a thread), for a while. A plain value, so
// that failing takes nothing more of an exhausted system; `error` is the
// errno.
struct ResourcesUnavailable {
  int error;
};

// The owner thread is the first to run, pump or claim the loop.
class RunLoop {
 public:
  // Throws ResourcesUnavailable when the system has no descriptors left for it.
  explicit RunLoop(std::shared_ptr<Clock> clock = steadyClock());
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // The process's main loop, never destroyed. Its thread is the main thread:
  // the executable's thread that runs it, or in an addon the script thread
  // that pumps it. Made by the first call that finds descriptors for it.
  static RunLoop& main();

  // Makes the calling thread the loop's owner unless another thread already
  // is; answers whether the caller owns the loop now.
  bool claimCurrentThread();
  bool isOwnerThread() const;
  // Whether a thread serves the loop: one has claimed it and not given it up
  // since.
  bool isServed() const;
  // Called by the owner when it will run nothing of the loop any more (the
  // host that drives it is ending). The blocks queued and not run are dropped
  // unrun, which answers false to a runSync waiting for one; until the owner
  // calls serveAgain, post drops its block too, so that runSync from another
  // thread answers false at once. The owner's own runSync still runs inline.
  void giveUp();
  void serveAgain();

  // Queues `block` to run on the owner thread after the blocks queued before it.
  void post(std::function<void()> block);
  // Runs `block` inline on the owner thread, else posts it and waits. Answers
  // false when the loop was destroyed or given up before the block could run,
  // and at once while it is given up. An exception
  // thrown by the block reaches the caller.
  bool runSync(std::function<void()> block);
  // The same for a caller that may stop wanting the answer: after each
  // `slice` of waiting it asks `keepWaiting` on its own thread, and once that
  // answers false while the block is still queued, the block is taken back
  // and the call answers false. The block never runs then (it is destroyed
  // later, unrun, where the loop drops it); one already running is waited for.
  bool runSync(std::function<void()> block, const std::function<bool()>& keepWaiting,
               std::chrono::steady_clock::duration slice);

  // A timer first due `interval` from now (a negative one counts as zero; one
  // beyond the clock's range never fires). A repeating timer that fell behind
  // fires once and keeps its phase. A timer does not fire again while its own
  // callback (or a nested run inside it) is still running.
  TimerId addTimer(Duration interval, bool repeats, RunLoopMode mode, std::function<void()> fire);
  void cancelTimer(TimerId id);

  // Calls `onReady` while `fd` is readable (or writable), also on hang-up or
  // error; level-triggered, so the callback must consume or remove. Answers
  // kNoSource when epoll refuses the descriptor (one source per descriptor).
  SourceId addFileDescriptorSource(int fd, std::function<void()> onReady,
                                   FdInterest interest = FdInterest::kReadable);
  // Calls `onSignal` once per delivery of `signo`. The signal must already be
  // blocked in the calling thread (see blockSignals), else kNoSource; also
  // kNoSource when the loop's first signal source finds no descriptor left.
  SourceId addSignalSource(int signo, std::function<void()> onSignal);
  void removeSource(SourceId id);

  // Calls `observer` on the owner thread at the end of every pass that ends
  // normally, in any mode, nested ones included: the moment the screen takes
  // what a turn of the loop changed.
  ObserverId addPassObserver(std::function<void()> observer);
  void removePassObserver(ObserverId id);
  // Whether the calling thread runs a block, timer or source of a pass of
  // this loop now (a nested pass's too): what it changes, the screen takes
  // when that pass ends. False between passes and while the observers run.
  bool isInPass() const;

  // An exception thrown by a timer, source or block ends the pass and leaves
  // run(), runInMode() or pump() to their caller. The loop stays usable: what
  // that pass had not reached waits for the next one (queued blocks, ready
  // sources, signal deliveries, the pass observers, which the next pass
  // calls), and a repeating timer keeps its schedule.

  // Runs in the default mode until stop().
  void run();
  // A (possibly nested) run in `mode` until `done` answers true (checked
  // before each pass) or stop() is called.
  void runInMode(RunLoopMode mode, const std::function<bool()>& done = {});
  // A (possibly nested) run in `mode` for `limit` of real time, whatever the
  // loop's clock, or until stop(). It goes on after what it handled, so
  // everything that comes within the limit is served.
  void runInModeFor(RunLoopMode mode, std::chrono::steady_clock::duration limit);
  // Ends the innermost run after its current pass. Sticky: a stop with no run
  // active makes the next run return at once.
  void stop();

  // Does what is ready in `mode` without waiting, then returns. For hosts
  // that drive the loop from their own event loop. With `blockBudget`, the
  // pass takes no more queued blocks once it has run that long, measured on
  // the steady clock whatever the loop's own clock, after one block at least:
  // the rest wait in order for the next pump, and the poll descriptor stays
  // readable. Timers, sources and the pass observers are served either way.
  void pump(RunLoopMode mode = RunLoopMode::kDefault,
            std::optional<std::chrono::steady_clock::duration> blockBudget = std::nullopt);
  // Readable whenever pump() has work: posted blocks, due default-mode
  // timers, ready sources.
  int pollDescriptor() const;

  // At most one host event loop pumps a loop: the first claim wins until it is
  // released, later claims answer false. Any thread.
  bool claimHostPump();
  void releaseHostPump();

  TimePoint now() const;

 private:
  friend class RunLoopTestAccess;
  struct Impl;

  // Waits up to `maxWaitMs` (-1: without limit, 0: not at all) for work when
  // none is ready.
  void runPass(RunLoopMode mode, int maxWaitMs,
               std::optional<std::chrono::steady_clock::duration> blockBudget = std::nullopt);
  void requireOwnerThread();
  void setClock(std::shared_ptr<Clock> clock);
  void setBudgetClock(std::shared_ptr<Clock> clock);
  std::optional<TimePoint> nextTimerDeadline(RunLoopMode mode) const;

  std::unique_ptr<Impl> impl_;
};

}  // namespace korvo::platform
