// The time source of run loops and the timers they fire. Production loops use
// the monotonic clock; tests substitute a clock they step by hand. Any thread
// may ask a clock for the time.
#pragma once

#include <chrono>
#include <memory>

namespace korvo::platform {

using TimePoint = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
};

// The process-wide monotonic clock.
std::shared_ptr<Clock> steadyClock();

// Converts the seconds that animation code works in to a Duration, rounded to
// the nearest tick. Beyond what a Duration holds it gives the nearer end;
// not a number gives zero.
Duration fromSeconds(double seconds);

}  // namespace korvo::platform
