// Event-tap controls: input sent into the tap chain, raw or as keys played on
// a simulated keyboard; taps refused or disabled by the system; what came
// out downstream; and the taps there are. Script thread (the main thread):
// taps on the main loop are served when it is pumped.
#include <string>

#include "addon-support/js_value.h"
#include "platform/event_tap/testing/event_tap_testing.h"
#include "platform/window_server/testing/simulated_keyboard.h"
#include "tests/control-addon/control_facilities.h"
#include "tests/control-addon/control_support.h"

namespace korvo::testing {
namespace {

using platform::Event;
using platform::EventType;
using platform::testing::SimulatedKeyboard;

SimulatedKeyboard& keyboard() {
  static auto* const shared = new SimulatedKeyboard;
  return *shared;
}

void setNumber(napi_env env, napi_value object, const char* name, double value) {
  napi_set_named_property(env, object, name, numberValue(env, value));
}

napi_value eventValue(napi_env env, const Event& event) {
  napi_value object;
  napi_create_object(env, &object);
  setNumber(env, object, "type", static_cast<double>(event.type));
  setNumber(env, object, "keyCode", event.keyCode);
  setNumber(env, object, "flags", static_cast<double>(event.modifierFlags));
  return object;
}

// post(type, keyCode, flags)
napi_value post(napi_env env, napi_callback_info info) {
  const auto type = int32Argument(env, info, 0);
  const auto keyCode = type ? int32Argument(env, info, 1) : std::nullopt;
  const auto flags = keyCode ? doubleArgument(env, info, 2) : std::nullopt;
  if (!flags) return nullptr;
  Event event;
  event.type = static_cast<EventType>(*type);
  event.keyCode = static_cast<std::uint16_t>(*keyCode);
  event.modifierFlags = static_cast<std::uint64_t>(*flags);
  platform::testing::postInputEvent(event);
  return addon::undefinedValue(env);
}

std::optional<platform::testing::Key> keyArgument(napi_env env, napi_callback_info info) {
  const auto name = stringArgument(env, info, 0);
  if (!name) return std::nullopt;
  const auto key = platform::testing::keyNamed(*name);
  if (!key) napi_throw_type_error(env, nullptr, "no such key");
  return key;
}

// press("Function"), release("Function"): the keyboard's event, sent into the
// chain; a release of a key that is up sends nothing.
napi_value press(napi_env env, napi_callback_info info) {
  const auto key = keyArgument(env, info);
  if (!key) return nullptr;
  platform::testing::postInputEvent(keyboard().press(*key));
  return addon::undefinedValue(env);
}

napi_value release(napi_env env, napi_callback_info info) {
  const auto key = keyArgument(env, info);
  if (!key) return nullptr;
  if (const auto event = keyboard().release(*key)) platform::testing::postInputEvent(*event);
  return addon::undefinedValue(env);
}

// systemDefined(): a system-defined event with the flags of the keys held.
napi_value systemDefined(napi_env env, napi_callback_info) {
  Event event;
  event.type = EventType::kSystemDefined;
  event.modifierFlags = keyboard().flags();
  platform::testing::postInputEvent(event);
  return addon::undefinedValue(env);
}

// takeDownstream(): [{type, keyCode, flags}, ...] that passed every tap.
napi_value takeDownstream(napi_env env, napi_callback_info) {
  return listValue(env, platform::testing::takeDownstreamEvents(),
                   [env](const Event& event) { return eventValue(env, event); });
}

napi_value setRefused(napi_env env, napi_callback_info info) {
  platform::testing::setEventTapsRefused(booleanArgument(env, info, 0));
  return addon::undefinedValue(env);
}

// disable(byUserInput): the system disables every tap and tells it.
napi_value disable(napi_env env, napi_callback_info info) {
  platform::testing::disableEventTaps(booleanArgument(env, info, 0) ? EventType::kTapDisabledByUserInput
                                                                   : EventType::kTapDisabledByTimeout);
  return addon::undefinedValue(env);
}

// liveTaps(): [{location, placement, options, mask, enabled, onMainLoop, commonModes}, ...]
napi_value liveTaps(napi_env env, napi_callback_info) {
  return listValue(env, platform::testing::liveEventTaps(), [env](const platform::testing::EventTapRecord& tap) {
    napi_value object;
    napi_create_object(env, &object);
    setNumber(env, object, "location", static_cast<double>(tap.location));
    setNumber(env, object, "placement", static_cast<double>(tap.placement));
    setNumber(env, object, "options", static_cast<double>(tap.options));
    setNumber(env, object, "mask", static_cast<double>(tap.mask));
    napi_set_named_property(env, object, "enabled", booleanValue(env, tap.enabled));
    napi_set_named_property(env, object, "onMainLoop", booleanValue(env, tap.loop == &platform::RunLoop::main()));
    napi_set_named_property(env, object, "commonModes", booleanValue(env, tap.mode == platform::RunLoopMode::kCommon));
    return object;
  });
}

// reset(): all keys up, nothing downstream, taps allowed again.
napi_value reset(napi_env env, napi_callback_info) {
  keyboard() = SimulatedKeyboard();
  platform::testing::resetEventTaps();
  return addon::undefinedValue(env);
}

}  // namespace

napi_value makeEventTapControl(napi_env env) {
  static constexpr addon::ExportEntry kControls[] = {
      {"post", post},
      {"press", press},
      {"release", release},
      {"systemDefined", systemDefined},
      {"takeDownstream", takeDownstream},
      {"setRefused", setRefused},
      {"disable", disable},
      {"liveTaps", liveTaps},
      {"reset", reset},
  };
  return controlObject(env, kControls);
}

}  // namespace korvo::testing
