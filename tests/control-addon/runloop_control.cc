// Run loop controls: put the main loop on a manual clock and step it, so that
// fades, springs and timers run on a test's time. Script thread (the main
// loop's thread) only.
#include <chrono>
#include <memory>

#include "addon-support/js_value.h"
#include "platform/layer_tree/media_time.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/testing/run_loop_test_access.h"
#include "tests/control-addon/control_facilities.h"
#include "tests/control-addon/control_support.h"

namespace korvo::testing {
namespace {

using platform::RunLoop;
using platform::testing::ManualClock;

std::shared_ptr<ManualClock>& manualClock() {
  static auto* clock = new std::shared_ptr<ManualClock>;
  return *clock;
}

}  // namespace

std::shared_ptr<ManualClock> mainLoopManualClock() { return manualClock(); }

namespace {

// useManualClock(): from now on the main loop's time moves only by advance();
// it starts where the real clock was. Again later: nothing more happens.
napi_value useManualClock(napi_env env, napi_callback_info) {
  if (!manualClock()) {
    manualClock() = std::make_shared<ManualClock>(RunLoop::main().now());
    platform::RunLoopTestAccess::setClock(RunLoop::main(), manualClock());
  }
  return addon::undefinedValue(env);
}

// advance(milliseconds): steps the manual clock timer by timer, running what
// falls due on the way; answers the new media time in seconds.
napi_value advance(napi_env env, napi_callback_info info) {
  const auto milliseconds = doubleArgument(env, info, 0);
  if (!milliseconds) return nullptr;
  if (!manualClock() || *milliseconds < 0) {
    napi_throw_error(env, nullptr, "advance needs useManualClock() and a time not below 0");
    return nullptr;
  }
  platform::testing::advanceAndPump(
      RunLoop::main(), *manualClock(),
      std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double, std::milli>(*milliseconds)));
  return numberValue(env, platform::mediaTime(RunLoop::main().now()));
}

// mediaTime(): the main loop's time in seconds, as animations read it.
napi_value mediaTime(napi_env env, napi_callback_info) {
  return numberValue(env, platform::mediaTime(RunLoop::main().now()));
}

}  // namespace

napi_value makeRunLoopControl(napi_env env) {
  static constexpr addon::ExportEntry kControls[] = {
      {"useManualClock", useManualClock},
      {"advance", advance},
      {"mediaTime", mediaTime},
  };
  return controlObject(env, kControls);
}

}  // namespace korvo::testing
