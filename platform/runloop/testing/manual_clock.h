// A clock that moves only when a test steps it, so timers fire without
// sleeping. Tests only. Any thread may read or step it; stepping does not wake
// a loop blocked in run(): pump it, or post a block to it, after stepping.
#pragma once

#include <atomic>

#include "platform/runloop/clock.h"

namespace korvo::platform::testing {

class ManualClock final : public Clock {
 public:
  explicit ManualClock(TimePoint start = TimePoint{}) : now_(start.time_since_epoch().count()) {}

  TimePoint now() const override { return TimePoint(Duration(now_.load())); }
  void advance(Duration by) { now_ += by.count(); }
  void set(TimePoint to) { now_ = to.time_since_epoch().count(); }

 private:
  std::atomic<Duration::rep> now_;
};

}  // namespace korvo::platform::testing
