#include "platform/runloop/timer_set.h"

#include <algorithm>

namespace korvo::platform {
namespace {

// The platform's floor for a repeating interval; it keeps a zero interval
// from spinning.
constexpr Duration kMinimumRepeatInterval = std::chrono::microseconds(100);

// `time` moved on by `by` (not negative), held at the end of time instead of wrapping.
TimePoint later(TimePoint time, Duration by) {
  Duration::rep sum;
  if (__builtin_add_overflow(time.time_since_epoch().count(), by.count(), &sum)) return TimePoint::max();
  return TimePoint(Duration(sum));
}

}  // namespace

TimerId TimerSet::add(TimePoint now, Duration interval, bool repeats, RunLoopMode mode,
                      std::function<void()> fire) {
  // A negative interval is due at once, as zero is; it would only wrap deadline arithmetic.
  interval = std::max(interval, repeats ? kMinimumRepeatInterval : Duration::zero());
  const std::uint64_t id = next_++;
  timers_.emplace(id, Timer{later(now, interval), interval, repeats, mode,
                            std::make_shared<const std::function<void()>>(std::move(fire))});
  return TimerId{id};
}

void TimerSet::cancel(TimerId id) { timers_.erase(static_cast<std::uint64_t>(id)); }

std::optional<TimerSet::Due> TimerSet::takeDue(TimePoint now, RunLoopMode mode, TimerId before) {
  auto best = timers_.end();
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    const Timer& timer = it->second;
    if (it->first >= static_cast<std::uint64_t>(before)) break;  // ids ascend
    if (timer.firing || timer.deadline > now || !firesIn(timer.mode, mode)) continue;
    if (best == timers_.end() || timer.deadline < best->second.deadline) best = it;
  }
  if (best == timers_.end()) return std::nullopt;

  Due due{TimerId{best->first}, best->second.fire};
  Timer& timer = best->second;
  if (timer.repeats) {
    const auto missed = (now - timer.deadline) / timer.interval;
    Duration::rep step;
    const bool beyond = __builtin_mul_overflow(missed + 1, timer.interval.count(), &step);
    timer.deadline = beyond ? TimePoint::max() : later(timer.deadline, Duration(step));
    timer.firing = true;
  } else {
    timers_.erase(best);
  }
  return due;
}

void TimerSet::finished(TimerId id) {
  auto it = timers_.find(static_cast<std::uint64_t>(id));
  if (it != timers_.end()) it->second.firing = false;
}

std::optional<TimePoint> TimerSet::nextDeadline(RunLoopMode mode) const {
  std::optional<TimePoint> next;
  for (const auto& [id, timer] : timers_) {
    if (timer.firing || !firesIn(timer.mode, mode)) continue;
    if (!next || timer.deadline < *next) next = timer.deadline;
  }
  return next;
}

}  // namespace korvo::platform
