// A run loop on a manual clock, driven by the test's own thread. Tests only;
// any folder's tests may use it.
#pragma once

#include <memory>

#include "platform/runloop/run_loop.h"
#include "platform/runloop/testing/manual_clock.h"
#include "platform/runloop/testing/run_loop_test_access.h"

namespace korvo::platform {

struct ManualLoop {
  ManualLoop() { loop.claimCurrentThread(); }

  // Steps time timer by timer, as real time would pass.
  void advance(Duration by, RunLoopMode mode = RunLoopMode::kDefault) {
    testing::advanceAndPump(loop, *clock, by, mode);
  }

  std::shared_ptr<testing::ManualClock> clock = std::make_shared<testing::ManualClock>();
  RunLoop loop{clock};
};

using std::chrono::milliseconds;

}  // namespace korvo::platform
