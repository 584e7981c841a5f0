// HID controls: devices attached with their registry properties, detached,
// and their reports; how opens go; Input Monitoring; and what the managers
// did. Any script thread.
#include <string>
#include <string_view>
#include <vector>

#include "addon-support/js_value.h"
#include "platform/hid/testing/hid_testing.h"
#include "tests/control-addon/control_facilities.h"
#include "tests/control-addon/control_support.h"

namespace korvo::testing {
namespace {

using platform::HidAccessType;
using platform::HidDeviceId;
using platform::testing::HidOpenOutcome;

// Fractions have no place in a registry entry.
std::optional<platform::HidProperty> propertyOf(napi_env env, napi_value value) {
  // Only whole numbers, booleans and strings become properties. Any other alternative that
  // scalarOf yields, such as a fraction, falls through to nullopt, and attachDevice then refuses
  // the whole object.
  const auto scalar = scalarOf(env, value);
  if (!scalar) return std::nullopt;
  if (const auto* whole = std::get_if<std::int64_t>(&*scalar)) return *whole;
  if (const auto* flag = std::get_if<bool>(&*scalar)) return *flag;
  if (const auto* text = std::get_if<std::string>(&*scalar)) return *text;
  return std::nullopt;
}

// A missing or non-int32 argument gives nullopt, and each caller then returns nullptr without
// touching any device; a readable id is widened to the 64-bit HidDeviceId.
std::optional<HidDeviceId> deviceArgument(napi_env env, napi_callback_info info, std::size_t index) {
  const auto id = int32Argument(env, info, index);
  if (!id) return std::nullopt;
  return HidDeviceId{static_cast<std::uint64_t>(*id)};
}

// attachDevice({VendorID: 11427, "Built-In": false, Product: "...", ...}):
// the new device's id. Values are whole numbers, booleans or strings.
napi_value attachDevice(napi_env env, napi_callback_info info) {
  platform::HidProperties properties;
  // The callback answers false for a name bytesOf cannot read or a value propertyOf refuses, and
  // forEachProperty's result is read as the failure signal; on failure the partly filled map is
  // dropped with this frame.
  const bool read = forEachProperty(env, argumentAt(env, info, 0), [&](napi_value name, napi_value value) {
    const auto key = bytesOf(env, name);
    const auto property = propertyOf(env, value);
    if (key && property) properties.emplace(*key, *property);
    return key && property;
  });
  // A refused object attaches nothing: no device is made until every property has been read.
  if (!read) {
    napi_throw_type_error(env, nullptr, "attachDevice takes an object of whole numbers, booleans and strings");
    return nullptr;
  }
  // The properties are moved into the new device; its id comes back as a JS number.
  return numberValue(env, static_cast<double>(platform::testing::attachHidDevice(std::move(properties))));
}

napi_value detachDevice(napi_env env, napi_callback_info info) {
  const auto id = deviceArgument(env, info, 0);
  if (!id) return nullptr;
  // The answer is whatever detachHidDevice reports, so scripts can tell whether the id was
  // attached.
  return booleanValue(env, platform::testing::detachHidDevice(*id));
}

// pushValue(device, usagePage, usage, level[, failed]): one report, then waits
// until the managers' threads have handled it.
napi_value pushValue(napi_env env, napi_callback_info info) {
  // Each argument is read only when the one before it was readable, so the single check on level
  // covers all four, and reading stops at the first bad one.
  const auto id = deviceArgument(env, info, 0);
  const auto page = id ? int32Argument(env, info, 1) : std::nullopt;
  const auto usage = page ? int32Argument(env, info, 2) : std::nullopt;
  const auto level = usage ? int32Argument(env, info, 3) : std::nullopt;
  if (!level) return nullptr;
  // The optional fifth argument picks kHidError over kHidSuccess as the report's result, so a test
  // can send a failed read.
  const bool pushed = platform::testing::pushHidValue(
      *id, static_cast<std::uint32_t>(*page), static_cast<std::uint32_t>(*usage), *level,
      booleanArgument(env, info, 4) ? platform::kHidError : platform::kHidSuccess);
  // The flush runs whether or not the push was taken, so when this returns, the managers' threads
  // are done with any delivery.
  platform::testing::flushHidDeliveries();
  return booleanValue(env, pushed);
}

napi_value flush(napi_env env, napi_callback_info) {
  // For deliveries that do not come from pushValue, which already flushes after its own report.
  platform::testing::flushHidDeliveries();
  return addon::undefinedValue(env);
}

// setOpenOutcome("succeed" | "fail" | "hang")
napi_value setOpenOutcome(napi_env env, napi_callback_info info) {
  const auto word = stringArgument(env, info, 0);
  if (!word) return nullptr;
  // Each word maps to one HidOpenOutcome; any other word throws a TypeError and leaves the outcome
  // as it was.
  if (*word == "succeed") {
    platform::testing::setHidOpenOutcome(HidOpenOutcome::kSucceed);
  } else if (*word == "fail") {
    platform::testing::setHidOpenOutcome(HidOpenOutcome::kFail);
  } else if (*word == "hang") {
    platform::testing::setHidOpenOutcome(HidOpenOutcome::kHang);
  } else {
    napi_throw_type_error(env, nullptr, "an open outcome is succeed, fail or hang");
    return nullptr;
  }
  return addon::undefinedValue(env);
}

// releaseHangingOpens(succeed): the hanging opens answer success or failure.
napi_value releaseHangingOpens(napi_env env, napi_callback_info info) {
  // A true argument answers every hanging open with kHidSuccess; false or absent answers with
  // kHidError.
  platform::testing::releaseHangingHidOpens(booleanArgument(env, info, 0) ? platform::kHidSuccess
                                                                          : platform::kHidError);
  return addon::undefinedValue(env);
}

napi_value hangingOpenCount(napi_env env, napi_callback_info) {
  return numberValue(env, static_cast<double>(platform::testing::hangingHidOpenCount()));
}

napi_value setDevicesVisibleBeforeOpen(napi_env env, napi_callback_info info) {
  // Whether attached devices are visible to a manager before it opens.
  platform::testing::setHidDevicesVisibleBeforeOpen(booleanArgument(env, info, 0));
  return addon::undefinedValue(env);
}

napi_value openOptionsSeen(napi_env env, napi_callback_info) {
  // Each options word the opens passed, in the order the testing layer keeps them, as a JS number.
  return listValue(env, platform::testing::hidOpenOptionsSeen(),
                   [env](std::uint32_t options) { return numberValue(env, options); });
}

napi_value openManagerCount(napi_env env, napi_callback_info) {
  return numberValue(env, static_cast<double>(platform::testing::openHidManagerCount()));
}

napi_value seizingManagerCount(napi_env env, napi_callback_info) {
  return numberValue(env, static_cast<double>(platform::testing::seizingHidManagerCount()));
}

// setInputMonitoringAccess("granted" | "denied" | "notDetermined", userGrants)
napi_value setInputMonitoringAccess(napi_env env, napi_callback_info info) {
  const auto word = stringArgument(env, info, 0);
  if (!word) return nullptr;
  // access is only read after one of the three words has set it; the else branch throws and
  // returns first.
  HidAccessType access;
  if (*word == "granted") {
    access = HidAccessType::kGranted;
  } else if (*word == "denied") {
    access = HidAccessType::kDenied;
  } else if (*word == "notDetermined") {
    // "notDetermined" is the script's name for kUnknown.
    access = HidAccessType::kUnknown;
  } else {
    napi_throw_type_error(env, nullptr, "access is granted, denied or notDetermined");
    return nullptr;
  }
  // The second argument, userGrants, is handed over beside the access.
  platform::testing::setInputMonitoringAccess(access, booleanArgument(env, info, 1));
  return addon::undefinedValue(env);
}

napi_value inputMonitoringRequestCount(napi_env env, napi_callback_info) {
  // The count goes straight to numberValue.
  return numberValue(env, platform::testing::inputMonitoringRequestCount());
}

napi_value reset(napi_env env, napi_callback_info) {
  // Everything this control sets goes back to the testing layer's start state in one call.
  platform::testing::resetHid();
  return addon::undefinedValue(env);
}

}  // namespace

napi_value makeHidControl(napi_env env) {
  // The names here are the property names scripts call; each maps to one handler above.
  static constexpr addon::ExportEntry kControls[] = {
      {"attachDevice", attachDevice},
      {"detachDevice", detachDevice},
      {"pushValue", pushValue},
      {"flush", flush},
      {"setOpenOutcome", setOpenOutcome},
      {"releaseHangingOpens", releaseHangingOpens},
      {"hangingOpenCount", hangingOpenCount},
      {"setDevicesVisibleBeforeOpen", setDevicesVisibleBeforeOpen},
      {"openOptionsSeen", openOptionsSeen},
      {"openManagerCount", openManagerCount},
      {"seizingManagerCount", seizingManagerCount},
      {"setInputMonitoringAccess", setInputMonitoringAccess},
      {"inputMonitoringRequestCount", inputMonitoringRequestCount},
      {"reset", reset},
  };
  return controlObject(env, kControls);
}

}  // namespace korvo::testing
