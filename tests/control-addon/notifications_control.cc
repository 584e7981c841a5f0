// Notification-settings controls: the status the center answers, how late it
// answers or whether it answers at all, and the requests it saw.
#include <chrono>

#include "addon-support/js_value.h"
#include "platform/user_notifications/testing/user_notifications_testing.h"
#include "tests/control-addon/control_facilities.h"
#include "tests/control-addon/control_support.h"

namespace korvo::testing {
namespace {

napi_value setAuthorizationStatus(napi_env env, napi_callback_info info) {
  // The status goes through as the raw int32, with no check against known values; a non-int32
  // argument changes nothing.
  const auto status = int32Argument(env, info, 0);
  if (!status) return nullptr;
  platform::testing::setAuthorizationStatus(*status);
  return addon::undefinedValue(env);
}

// setDelay(milliseconds)
napi_value setDelay(napi_env env, napi_callback_info info) {
  // The whole number is taken as milliseconds; a non-int32 argument leaves the delay as it was.
  const auto delay = int32Argument(env, info, 0);
  if (!delay) return nullptr;
  platform::testing::setSettingsDelay(std::chrono::milliseconds(*delay));
  return addon::undefinedValue(env);
}

napi_value setNeverAnswer(napi_env env, napi_callback_info info) {
  // While set, settings requests are counted but never answered, whatever the delay.
  platform::testing::setSettingsNeverAnswer(booleanArgument(env, info, 0));
  return addon::undefinedValue(env);
}

napi_value requestCount(napi_env env, napi_callback_info) {
  napi_value result;
  // The count is made as an int64 JS number.
  napi_create_int64(env, platform::testing::settingsRequestCount(), &result);
  return result;
}

}  // namespace

napi_value makeNotificationsControl(napi_env env) {
  // Unlike the other controls, this table has no reset entry.
  static constexpr addon::ExportEntry kControls[] = {
      {"setAuthorizationStatus", setAuthorizationStatus},
      {"setDelay", setDelay},
      {"setNeverAnswer", setNeverAnswer},
      {"requestCount", requestCount},
  };
  return controlObject(env, kControls);
}

}  // namespace korvo::testing
