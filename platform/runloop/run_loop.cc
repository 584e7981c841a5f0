#include "platform/runloop/run_loop.h"

#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/runloop/timer_set.h"

namespace korvo::platform {
namespace {

// epoll tokens of the loop's own descriptors; source ids count up from 1.
constexpr std::uint64_t kWakeToken = UINT64_MAX;
constexpr std::uint64_t kTimerToken = UINT64_MAX - 1;
constexpr std::uint64_t kSignalToken = UINT64_MAX - 2;

[[noreturn]] void fatal(const char* message) {
  std::fprintf(stderr, "korvo run loop: %s\n", message);
  std::abort();
}

bool watch(int epollFd, int fd, std::uint32_t events, std::uint64_t token) {
  epoll_event event{};
  event.events = events;
  event.data.u64 = token;
  return epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event) == 0;
}

void drain(int fd) {
  std::uint64_t count;
  while (read(fd, &count, sizeof count) == sizeof count) {
  }
}

std::uint32_t epollEvents(FdInterest interest) {
  return interest == FdInterest::kReadable ? EPOLLIN : EPOLLOUT;
}

// Runs `undo` when the scope ends, also when a callback's exception unwinds it.
template <typename Undo>
class ScopeExit {
 public:
  explicit ScopeExit(Undo undo) : undo_(std::move(undo)) {}
  ~ScopeExit() { undo_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  Undo undo_;
};

// After a nested run inside this pass the readiness we collected may be stale.
bool stillReady(int fd, FdInterest interest) {
  pollfd entry{fd, static_cast<short>(interest == FdInterest::kReadable ? POLLIN : POLLOUT), 0};
  return poll(&entry, 1, 0) > 0;
}

}  // namespace

bool firesIn(RunLoopMode timerMode, RunLoopMode runMode) {
  return timerMode == runMode || timerMode == RunLoopMode::kCommon;
}

struct RunLoop::Impl {
  struct Source {
    bool isSignal;
    int fdOrSigno;
    FdInterest interest;
    TimerSet::Callback callback;
  };

  // Descriptors run out for a while (a process at its limit, many queues at
  // once): the loop that cannot be made throws, for its maker to fail the
  // one thing that wanted it, and gives back what it took first.
  explicit Impl(std::shared_ptr<Clock> c)
      : clock(std::move(c)),
        epollFd(epoll_create1(EPOLL_CLOEXEC)),
        wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
        timerFd(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
    sigemptyset(&signalMask);
    if (epollFd < 0 || wakeFd < 0 || timerFd < 0 || !watch(epollFd, wakeFd, EPOLLIN, kWakeToken) ||
        !watch(epollFd, timerFd, EPOLLIN, kTimerToken)) {
      const int error = errno;
      closeAll();
      throw ResourcesUnavailable{error};
    }
  }

  ~Impl() { closeAll(); }

  void closeAll() const {
    for (int fd : {signalFd, timerFd, wakeFd, epollFd}) {
      if (fd >= 0) close(fd);
    }
  }

  void wake() const {
    const std::uint64_t one = 1;
    // A full counter (EAGAIN) already means "awake".
    [[maybe_unused]] auto written = write(wakeFd, &one, sizeof one);
  }

  RunLoopMode currentModeLocked() const {
    return modeStack.empty() ? RunLoopMode::kDefault : modeStack.back();
  }

  // Keeps the timerfd (and so the poll descriptor) readable exactly when a
  // timer of `mode` is due. Relative arming works for any clock: under a
  // manual clock the loop may wake early, finds nothing due and re-arms.
  void armLocked(RunLoopMode mode) {
    itimerspec spec{};
    if (auto next = timers.nextDeadline(mode)) {
      const auto wait = std::max(*next - clock->now(), Duration(1));
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
      spec.it_value.tv_sec = static_cast<time_t>(seconds.count());
      spec.it_value.tv_nsec = static_cast<long>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(wait - seconds).count());
    }
    timerfd_settime(timerFd, 0, &spec, nullptr);
  }

  bool timerDueLocked(RunLoopMode mode) const {
    auto next = timers.nextDeadline(mode);
    return next && *next <= clock->now();
  }

  std::optional<Source> find(std::uint64_t id) const {
    std::lock_guard lock(mutex);
    auto it = sources.find(id);
    if (it == sources.end()) return std::nullopt;
    return it->second;
  }

  // False when the first signal source finds no descriptor for its signalfd;
  // changing the mask of one made before cannot fail.
  bool updateSignalFdLocked() {
    const int fd = signalfd(signalFd, &signalMask, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd < 0) return false;
    if (signalFd < 0 && !watch(epollFd, fd, EPOLLIN, kSignalToken)) {
      close(fd);
      return false;
    }
    signalFd = fd;
    return true;
  }

  mutable std::mutex mutex;
  std::shared_ptr<Clock> clock;
  // Owner thread only: what a pump's block budget is measured on.
  std::shared_ptr<Clock> budgetClock = steadyClock();
  std::atomic<std::thread::id> owner{};
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> hostPumpClaimed{false};

  const int epollFd;
  const int wakeFd;
  const int timerFd;
  int signalFd = -1;
  sigset_t signalMask;

  std::deque<std::function<void()>> queue;
  bool givenUp = false;
  TimerSet timers;
  std::map<std::uint64_t, Source> sources;
  std::uint64_t nextSourceId = 1;
  std::map<std::uint64_t, TimerSet::Callback> passObservers;
  std::uint64_t nextObserverId = 1;
  std::vector<RunLoopMode> modeStack;
  // Owner thread only: signal sources still to be called for deliveries read
  // off the signalfd; a handler that throws leaves the rest to the next pass.
  std::deque<std::uint64_t> signalCalls;
  // Owner thread only: counts passes so a pass can tell a nested run happened.
  std::uint64_t passSerial = 0;
  // Owner thread only: passes whose timers, sources or blocks are running.
  std::uint32_t passesAtWork = 0;
};

RunLoop::RunLoop(std::shared_ptr<Clock> clock) : impl_(std::make_unique<Impl>(std::move(clock))) {}

RunLoop::~RunLoop() = default;

RunLoop& RunLoop::main() {
  // Leaked on purpose: threads may still post to it while the process exits.
  static RunLoop* const loop = new RunLoop();
  return *loop;
}

bool RunLoop::claimCurrentThread() {
  const auto self = std::this_thread::get_id();
  std::thread::id expected{};
  return impl_->owner.compare_exchange_strong(expected, self) || expected == self;
}

bool RunLoop::isOwnerThread() const { return impl_->owner.load() == std::this_thread::get_id(); }

bool RunLoop::isServed() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->owner.load() != std::thread::id{} && !impl_->givenUp;
}

void RunLoop::giveUp() {
  // Declared first, so destroyed outside the lock: what a block holds may post.
  std::deque<std::function<void()>> dropped;
  std::lock_guard lock(impl_->mutex);
  impl_->givenUp = true;
  dropped.swap(impl_->queue);
}

void RunLoop::serveAgain() {
  std::lock_guard lock(impl_->mutex);
  impl_->givenUp = false;
}

void RunLoop::requireOwnerThread() {
  if (!claimCurrentThread()) fatal("driven from a thread that does not own it");
}

void RunLoop::post(std::function<void()> block) {
  {
    std::lock_guard lock(impl_->mutex);
    // Nothing would run it; dropped once the lock is released.
    if (impl_->givenUp) return;
    impl_->queue.push_back(std::move(block));
  }
  impl_->wake();
}

bool RunLoop::runSync(std::function<void()> block) { return runSync(std::move(block), {}, {}); }

bool RunLoop::runSync(std::function<void()> block, const std::function<bool()>& keepWaiting,
                      std::chrono::steady_clock::duration slice) {
  if (isOwnerThread()) {
    block();
    return true;
  }
  auto task = std::make_shared<std::packaged_task<void()>>(std::move(block));
  auto result = task->get_future();
  // Set by whoever takes the block first: the loop to run it, or the caller
  // that stops waiting to keep it from ever running.
  auto taken = std::make_shared<std::atomic_flag>();
  // The queue holds the only reference to the task: a loop destroyed or given
  // up with the block still queued (or a post that drops it) breaks the
  // promise instead of leaving us waiting.
  post([task = std::move(task), taken] {
    if (!taken->test_and_set()) (*task)();
  });
  if (keepWaiting) {
    while (result.wait_for(slice) == std::future_status::timeout) {
      if (keepWaiting()) continue;
      if (!taken->test_and_set()) return false;
      break;  // the loop runs it now: its answer is near
    }
  }
  try {
    result.get();
    return true;
  } catch (const std::future_error& error) {
    if (error.code() != std::future_errc::broken_promise) throw;
    return false;
  }
}

TimerId RunLoop::addTimer(Duration interval, bool repeats, RunLoopMode mode,
                          std::function<void()> fire) {
  std::lock_guard lock(impl_->mutex);
  const TimerId id =
      impl_->timers.add(impl_->clock->now(), interval, repeats, mode, std::move(fire));
  impl_->armLocked(impl_->currentModeLocked());
  return id;
}

void RunLoop::cancelTimer(TimerId id) {
  std::lock_guard lock(impl_->mutex);
  impl_->timers.cancel(id);
}

SourceId RunLoop::addFileDescriptorSource(int fd, std::function<void()> onReady,
                                          FdInterest interest) {
  std::lock_guard lock(impl_->mutex);
  const std::uint64_t id = impl_->nextSourceId;
  epoll_event event{};
  event.events = epollEvents(interest);
  event.data.u64 = id;
  if (epoll_ctl(impl_->epollFd, EPOLL_CTL_ADD, fd, &event) != 0) return SourceId::kNoSource;
  ++impl_->nextSourceId;
  impl_->sources.emplace(
      id, Impl::Source{false, fd, interest,
                       std::make_shared<const std::function<void()>>(std::move(onReady))});
  return SourceId{id};
}

SourceId RunLoop::addSignalSource(int signo, std::function<void()> onSignal) {
  sigset_t blocked;
  if (pthread_sigmask(SIG_BLOCK, nullptr, &blocked) != 0 || sigismember(&blocked, signo) != 1) {
    return SourceId::kNoSource;
  }
  std::lock_guard lock(impl_->mutex);
  const sigset_t before = impl_->signalMask;
  sigaddset(&impl_->signalMask, signo);
  if (!impl_->updateSignalFdLocked()) {
    impl_->signalMask = before;
    return SourceId::kNoSource;
  }
  const std::uint64_t id = impl_->nextSourceId++;
  impl_->sources.emplace(
      id, Impl::Source{true, signo, FdInterest::kReadable,
                       std::make_shared<const std::function<void()>>(std::move(onSignal))});
  return SourceId{id};
}

void RunLoop::removeSource(SourceId id) {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->sources.find(static_cast<std::uint64_t>(id));
  if (it == impl_->sources.end()) return;
  const Impl::Source source = it->second;
  impl_->sources.erase(it);
  if (!source.isSignal) {
    epoll_ctl(impl_->epollFd, EPOLL_CTL_DEL, source.fdOrSigno, nullptr);
    return;
  }
  for (const auto& [otherId, other] : impl_->sources) {
    if (other.isSignal && other.fdOrSigno == source.fdOrSigno) return;
  }
  sigdelset(&impl_->signalMask, source.fdOrSigno);
  impl_->updateSignalFdLocked();
}

ObserverId RunLoop::addPassObserver(std::function<void()> observer) {
  std::lock_guard lock(impl_->mutex);
  const std::uint64_t id = impl_->nextObserverId++;
  impl_->passObservers.emplace(id, std::make_shared<const std::function<void()>>(std::move(observer)));
  return ObserverId{id};
}

void RunLoop::removePassObserver(ObserverId id) {
  std::lock_guard lock(impl_->mutex);
  impl_->passObservers.erase(static_cast<std::uint64_t>(id));
}

bool RunLoop::isInPass() const { return isOwnerThread() && impl_->passesAtWork > 0; }

void RunLoop::run() { runInMode(RunLoopMode::kDefault); }

void RunLoop::runInMode(RunLoopMode mode, const std::function<bool()>& done) {
  requireOwnerThread();
  if (mode == RunLoopMode::kCommon) fatal("kCommon tags timers; a loop cannot run in it");
  for (;;) {
    if (impl_->stopRequested.exchange(false)) return;
    if (done && done()) return;
    runPass(mode, -1);
  }
}

void RunLoop::runInModeFor(RunLoopMode mode, std::chrono::steady_clock::duration limit) {
  requireOwnerThread();
  if (mode == RunLoopMode::kCommon) fatal("kCommon tags timers; a loop cannot run in it");
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // At least one pass, which waits for nothing once the limit is reached.
  for (;;) {
    if (impl_->stopRequested.exchange(false)) return;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    runPass(mode, static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX)));
    if (std::chrono::steady_clock::now() >= deadline) return;
  }
}

void RunLoop::stop() {
  impl_->stopRequested = true;
  impl_->wake();
}

void RunLoop::pump(RunLoopMode mode, std::optional<std::chrono::steady_clock::duration> blockBudget) {
  requireOwnerThread();
  runPass(mode, 0, blockBudget);
}

int RunLoop::pollDescriptor() const { return impl_->epollFd; }

bool RunLoop::claimHostPump() { return !impl_->hostPumpClaimed.exchange(true); }

void RunLoop::releaseHostPump() { impl_->hostPumpClaimed = false; }

TimePoint RunLoop::now() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->clock->now();
}

void RunLoop::setClock(std::shared_ptr<Clock> clock) {
  std::lock_guard lock(impl_->mutex);
  impl_->clock = std::move(clock);
}

void RunLoop::setBudgetClock(std::shared_ptr<Clock> clock) { impl_->budgetClock = std::move(clock); }

std::optional<TimePoint> RunLoop::nextTimerDeadline(RunLoopMode mode) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->timers.nextDeadline(mode);
}

void RunLoop::runPass(RunLoopMode mode, int maxWaitMs,
                      std::optional<std::chrono::steady_clock::duration> blockBudget) {
  Impl& impl = *impl_;
  const std::uint64_t serial = ++impl.passSerial;
  const TimePoint started = impl.budgetClock->now();
  ++impl.passesAtWork;
  bool atWork = true;
  const ScopeExit leaveWork([&impl, &atWork] {
    if (atWork) --impl.passesAtWork;
  });
  int timeout = 0;
  {
    std::lock_guard lock(impl.mutex);
    impl.modeStack.push_back(mode);
    impl.armLocked(mode);
    if (maxWaitMs != 0 && impl.queue.empty() && impl.signalCalls.empty() && !impl.stopRequested &&
        !impl.timerDueLocked(mode)) {
      timeout = maxWaitMs;
    }
  }
  // Also when a callback throws: the run outside gets its mode and timers
  // back, and work this pass leaves behind keeps the poll descriptor readable.
  // A pass a callback ended skips its observers, so the next pass must come
  // for them to see what it changed.
  const ScopeExit leavePass([&impl, &atWork] {
    std::lock_guard lock(impl.mutex);
    impl.modeStack.pop_back();
    impl.armLocked(impl.currentModeLocked());
    if (!impl.queue.empty() || !impl.signalCalls.empty() || (atWork && !impl.passObservers.empty())) {
      impl.wake();
    }
  });

  epoll_event events[32];
  int count = epoll_wait(impl.epollFd, events, 32, timeout);
  if (count < 0) count = 0;  // EINTR: nothing collected, the pass goes on
  std::vector<std::uint64_t> readySources;
  bool signalsPending = false;
  for (int i = 0; i < count; ++i) {
    const std::uint64_t token = events[i].data.u64;
    if (token == kWakeToken) {
      drain(impl.wakeFd);
    } else if (token == kTimerToken) {
      drain(impl.timerFd);
    } else if (token == kSignalToken) {
      signalsPending = true;
    } else {
      readySources.push_back(token);
    }
  }

  TimePoint passNow;
  TimerId before;
  {
    std::lock_guard lock(impl.mutex);
    passNow = impl.clock->now();
    before = impl.timers.nextId();
  }
  for (;;) {
    std::optional<TimerSet::Due> due;
    {
      std::lock_guard lock(impl.mutex);
      due = impl.timers.takeDue(passNow, mode, before);
    }
    if (!due) break;
    const ScopeExit finished([&impl, id = due->id] {
      std::lock_guard lock(impl.mutex);
      impl.timers.finished(id);
    });
    (*due->fire)();
  }

  for (std::uint64_t id : readySources) {
    auto source = impl.find(id);
    if (!source) continue;
    if (impl.passSerial != serial && !stillReady(source->fdOrSigno, source->interest)) continue;
    (*source->callback)();
  }

  if (signalsPending) {
    std::lock_guard lock(impl.mutex);
    signalfd_siginfo info;
    while (read(impl.signalFd, &info, sizeof info) == sizeof info) {
      for (const auto& [id, source] : impl.sources) {
        if (source.isSignal && source.fdOrSigno == static_cast<int>(info.ssi_signo)) {
          impl.signalCalls.push_back(id);
        }
      }
    }
  }
  while (!impl.signalCalls.empty()) {
    const std::uint64_t id = impl.signalCalls.front();
    impl.signalCalls.pop_front();
    // A handler may remove another that was due for the same delivery.
    if (auto source = impl.find(id)) (*source->callback)();
  }

  std::size_t queued;
  {
    std::lock_guard lock(impl.mutex);
    queued = impl.queue.size();
  }
  // Only what was queued when the drain began: a block that re-posts itself
  // must not starve timers and sources.
  for (; queued > 0; --queued) {
    std::function<void()> block;
    {
      std::lock_guard lock(impl.mutex);
      if (impl.queue.empty()) break;
      block = std::move(impl.queue.front());
      impl.queue.pop_front();
    }
    block();
    if (blockBudget && impl.budgetClock->now() - started >= *blockBudget) break;
  }
  --impl.passesAtWork;
  atWork = false;

  // An observer may remove another (or itself); a removed one is not called.
  std::vector<std::uint64_t> observerIds;
  {
    std::lock_guard lock(impl.mutex);
    for (const auto& [id, observer] : impl.passObservers) observerIds.push_back(id);
  }
  for (const std::uint64_t id : observerIds) {
    TimerSet::Callback observer;
    {
      std::lock_guard lock(impl.mutex);
      const auto found = impl.passObservers.find(id);
      if (found == impl.passObservers.end()) continue;
      observer = found->second;
    }
    (*observer)();
  }
}

}  // namespace korvo::platform
