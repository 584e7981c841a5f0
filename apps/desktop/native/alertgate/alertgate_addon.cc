// The alertgate addon: getAlertgateStatus, which blocks the script thread up
// to 2 s for the notification settings and never throws.
#include <node_api.h>

#include <string>

#include "addon-support/addon_init.h"
#include "addon-support/export_table.h"
#include "addon-support/js_value.h"
#include "addon-support/read_string_arg.h"
#include "apps/desktop/native/alertgate/authorization_status.h"
#include "platform/bundle/bundle.h"
#include "platform/user_notifications/notification_center.h"

namespace korvo::alertgate {
namespace {

void requestSettings(std::function<void(std::int64_t)> completion) {
  platform::UserNotificationCenter::current().getNotificationSettings(
      [completion = std::move(completion)](platform::NotificationSettings settings) {
        completion(settings.authorizationStatus);
      });
}

napi_value getAlertgateStatus(napi_env env, napi_callback_info info) {
  std::size_t argc = 1;
  napi_value argument = nullptr;
  napi_get_cb_info(env, info, &argc, &argument, nullptr, nullptr);
  std::string word = "unknown";
  if (argc >= 1) {
    // The argument is read but nothing depends on it.
    addon::readStringArg(env, argument);
    const auto bundle = platform::Bundle::mainBundle();
    word = alertgateStatus(bundle ? std::optional(bundle->bundlePath()) : std::nullopt,
                           requestSettings);
  }
  return addon::stringValue(env, word);
}

napi_value registerModule(napi_env env, napi_value exports) {
  static constexpr addon::ExportEntry kTable[] = {{"getAlertgateStatus", getAlertgateStatus}};
  return addon::installExportTable(env, exports, kTable) == napi_ok ? exports : nullptr;
}

}  // namespace
}  // namespace korvo::alertgate

KORVO_ADDON_INIT(korvo::alertgate::registerModule)
