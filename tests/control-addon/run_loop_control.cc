// Run-loop controls: put a manual clock behind the main run loop, so that
// stand-ins that tell time by it (an audio file's position) move only when a
// test steps it. Stepping does not pump the loop.
#include <chrono>
#include <memory>

#include "addon-support/js_value.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/testing/run_loop_test_access.h"
#include "tests/control-addon/control_facilities.h"
#include "tests/control-addon/control_support.h"

namespace korvo::testing {
namespace {

std::shared_ptr<platform::testing::ManualClock>& manualClock() {
  static auto* clock = new std::shared_ptr<platform::testing::ManualClock>;
  return *clock;
}

// useManualClock(): the main loop's time stands still from now on.
napi_value useManualClock(napi_env env, napi_callback_info) {
  auto clock = std::make_shared<platform::testing::ManualClock>(platform::RunLoop::main().now());
  manualClock() = clock;
  platform::RunLoopTestAccess::setClock(platform::RunLoop::main(), std::move(clock));
  return addon::undefinedValue(env);
}

// advanceClock(milliseconds): steps the manual clock; a TypeError without one.
napi_value advanceClock(napi_env env, napi_callback_info info) {
  const auto milliseconds = int32Argument(env, info, 0);
  if (!milliseconds) return nullptr;
  if (!manualClock()) {
    napi_throw_type_error(env, nullptr, "no manual clock; call useManualClock() first");
    return nullptr;
  }
  manualClock()->advance(std::chrono::milliseconds(*milliseconds));
  return addon::undefinedValue(env);
}

// reset(): the monotonic clock again.
napi_value reset(napi_env env, napi_callback_info) {
  manualClock().reset();
  platform::RunLoopTestAccess::setClock(platform::RunLoop::main(), platform::steadyClock());
  return addon::undefinedValue(env);
}

}  // namespace

napi_value makeRunLoopControl(napi_env env) {
  static constexpr addon::ExportEntry kControls[] = {
      {"useManualClock", useManualClock},
      {"advanceClock", advanceClock},
      {"reset", reset},
  };
  return controlObject(env, kControls);
}

}  // namespace korvo::testing
