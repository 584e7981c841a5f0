// What tests may do to a run loop beyond its public interface: swap its clock
// (the main loop's included) or the one its pumps' budgets are measured on,
// and step a manual clock timer by timer. Tests
// only; call from the loop's owner thread.
#pragma once

#include <memory>
#include <optional>

#include "platform/runloop/run_loop.h"
#include "platform/runloop/testing/manual_clock.h"

namespace korvo::platform {

class RunLoopTestAccess {
 public:
  // Timers already scheduled keep deadlines taken from the old clock.
  static void setClock(RunLoop& loop, std::shared_ptr<Clock> clock) {
    loop.setClock(std::move(clock));
  }
  // The clock a pump's block budget is measured on, the steady clock until then.
  static void setBudgetClock(RunLoop& loop, std::shared_ptr<Clock> clock) {
    loop.setBudgetClock(std::move(clock));
  }
  static std::optional<TimePoint> nextTimerDeadline(const RunLoop& loop, RunLoopMode mode) {
    return loop.nextTimerDeadline(mode);
  }
};

namespace testing {

// Steps `clock` forward by `by`, halting at every timer deadline on the way
// and pumping `loop` in `mode` there, so a repeating timer fires once per
// period as it would in real time. Never moves the clock back, even when a
// callback stepped it further meanwhile.
inline void advanceAndPump(RunLoop& loop, ManualClock& clock, Duration by,
                           RunLoopMode mode = RunLoopMode::kDefault) {
  const TimePoint target = clock.now() + by;
  for (;;) {
    auto next = RunLoopTestAccess::nextTimerDeadline(loop, mode);
    if (!next || *next > target) break;
    if (*next > clock.now()) clock.set(*next);
    loop.pump(mode);
  }
  if (target > clock.now()) clock.set(target);
  loop.pump(mode);
}

}  // namespace testing
}  // namespace korvo::platform
