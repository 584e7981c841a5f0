// Test-only addon (never installed): registers through a module record handed
// to Node while it loads, and exports one function whose data it owns.
#include <node_api.h>

#include "addon-support/addon_init.h"
#include "addon-support/export_table.h"

namespace korvo::addon {
namespace {

const char kGreeting[] = "registered by record";

napi_value greeting(napi_env env, napi_callback_info info) {
  void* data = nullptr;
  napi_get_cb_info(env, info, nullptr, nullptr, nullptr, &data);
  napi_value result;
  napi_create_string_utf8(env, static_cast<const char*>(data), NAPI_AUTO_LENGTH, &result);
  return result;
}

void noFinalize(napi_env, void*, void*) {}

napi_value registerModule(napi_env env, napi_value exports) {
  const napi_status status = installFunctionWithData(env, exports, "greeting", greeting,
                                                     const_cast<char*>(kGreeting), noFinalize);
  return status == napi_ok ? exports : nullptr;
}

}  // namespace
}  // namespace korvo::addon

KORVO_ADDON_MODULE_RECORD(korvo::addon::registerModule)
