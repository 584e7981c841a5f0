#include "platform/runloop/clock.h"

namespace korvo::platform {
namespace {

class SteadyClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace

std::shared_ptr<Clock> steadyClock() {
  static const auto clock = std::make_shared<SteadyClock>();
  return clock;
}

Duration fromSeconds(double seconds) {
  return std::chrono::round<Duration>(std::chrono::duration<double>(seconds));
}

}  // namespace korvo::platform
