// User-defaults controls: values written into a suite and synchronized, as
// another process (the system's settings) would. Any script thread.
#include <string>

#include "addon-support/js_value.h"
#include "platform/defaults/user_defaults.h"
#include "tests/control-addon/control_facilities.h"
#include "tests/control-addon/control_support.h"

namespace korvo::testing {
namespace {

platform::UserDefaults* suiteArgument(napi_env env, napi_callback_info info) {
  const auto name = stringArgument(env, info, 0);
  if (!name) return nullptr;
  platform::UserDefaults* suite = platform::UserDefaults::suite(*name);
  if (suite == nullptr) napi_throw_type_error(env, nullptr, "not a suite name");
  return suite;
}

// set(suite, key, value): a whole number, a real number, a boolean or a
// string; answers whether it was written.
napi_value set(napi_env env, napi_callback_info info) {
  platform::UserDefaults* suite = suiteArgument(env, info);
  const auto key = suite ? stringArgument(env, info, 1) : std::nullopt;
  if (!key) return nullptr;
  const auto value = scalarOf(env, argumentAt(env, info, 2));
  if (!value) {
    napi_throw_type_error(env, nullptr, "a value is a number, a boolean or a string");
    return nullptr;
  }
  std::visit([&](const auto& held) { suite->setObject(*key, platform::DefaultsValue(held)); }, *value);
  return booleanValue(env, suite->synchronize());
}

// remove(suite, key): answers whether the removal was written.
napi_value remove(napi_env env, napi_callback_info info) {
  platform::UserDefaults* suite = suiteArgument(env, info);
  const auto key = suite ? stringArgument(env, info, 1) : std::nullopt;
  if (!key) return nullptr;
  suite->removeObjectForKey(*key);
  return booleanValue(env, suite->synchronize());
}

}  // namespace

napi_value makeDefaultsControl(napi_env env) {
  static constexpr addon::ExportEntry kControls[] = {
      {"set", set},
      {"remove", remove},
  };
  return controlObject(env, kControls);
}

}  // namespace korvo::testing
