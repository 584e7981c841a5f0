// The timers of one run loop: deadlines, modes, firing order and repeats.
// Internal to RunLoop, which calls it under its own lock; plain logic with no
// clock or descriptor of its own.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/runloop/run_loop.h"

namespace korvo::platform {

class TimerSet {
 public:
  using Callback = std::shared_ptr<const std::function<void()>>;
  struct Due {
    TimerId id;
    Callback fire;
  };

  TimerId add(TimePoint now, Duration interval, bool repeats, RunLoopMode mode,
              std::function<void()> fire);
  void cancel(TimerId id);

  // The id the next timer will get; timers added from this point on are
  // left out of takeDue(.., before) so a pass cannot chase its own additions.
  TimerId nextId() const { return TimerId{next_}; }

  // Takes the earliest timer that is due at `now`, may fire in `mode`, was
  // added before `before` and is not already firing; ties go to the older
  // timer. A one-shot timer leaves the set, a repeating one moves to its next
  // deadline after `now` and stays marked as firing until finished().
  std::optional<Due> takeDue(TimePoint now, RunLoopMode mode, TimerId before);
  void finished(TimerId id);

  std::optional<TimePoint> nextDeadline(RunLoopMode mode) const;

 private:
  struct Timer {
    TimePoint deadline;
    Duration interval;
    bool repeats;
    RunLoopMode mode;
    Callback fire;
    bool firing = false;
  };
  std::map<std::uint64_t, Timer> timers_;
  std::uint64_t next_ = 1;
};

}  // namespace korvo::platform
