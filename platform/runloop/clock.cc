#include "platform/runloop/clock.h"

#include <cmath>
#include <limits>

namespace korvo::platform {
namespace {

class SteadyClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace

std::shared_ptr<Clock> steadyClock() {
  // Never destroyed: queue threads make run loops while the process exits.
  static const auto* const clock = new std::shared_ptr<Clock>(std::make_shared<SteadyClock>());
  return *clock;
}

Duration fromSeconds(double seconds) {
  const std::chrono::duration<double, Duration::period> ticks = std::chrono::duration<double>(seconds);
  // The nearest double to the largest tick count is one past it.
  constexpr auto kEnd = static_cast<double>(std::numeric_limits<Duration::rep>::max());
  if (std::isnan(ticks.count())) return Duration::zero();
  if (ticks.count() >= kEnd) return Duration::max();
  if (ticks.count() <= -kEnd) return Duration::min();
  return std::chrono::round<Duration>(ticks);
}

}  // namespace korvo::platform
