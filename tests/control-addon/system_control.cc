// System controls: the operating system version the process appears to run on.
#include "addon-support/js_value.h"
#include "platform/system_version/testing/system_version_testing.h"
#include "tests/control-addon/control_facilities.h"
#include "tests/control-addon/control_support.h"

namespace korvo::testing {
namespace {

// setOperatingSystemVersion(major, minor, patch): nothing changes when one is refused.
napi_value setOperatingSystemVersion(napi_env env, napi_callback_info info) {
  int parts[3] = {};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto part = int32Argument(env, info, i);
    if (!part) return nullptr;
    parts[i] = *part;
  }
  platform::testing::setOperatingSystemVersion({parts[0], parts[1], parts[2]});
  return addon::undefinedValue(env);
}

// reset(): the stand-in's own version, 15.0.0.
napi_value reset(napi_env env, napi_callback_info) {
  platform::testing::resetOperatingSystemVersion();
  return addon::undefinedValue(env);
}

}  // namespace

napi_value makeSystemControl(napi_env env) {
  static constexpr addon::ExportEntry kControls[] = {
      {"setOperatingSystemVersion", setOperatingSystemVersion},
      {"reset", reset},
  };
  return controlObject(env, kControls);
}

}  // namespace korvo::testing
