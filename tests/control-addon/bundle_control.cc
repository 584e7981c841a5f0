// Bundle controls: the folder the process appears to run from.
#include <filesystem>
#include <optional>

#include "addon-support/js_value.h"
#include "platform/bundle/testing/main_bundle_testing.h"
#include "tests/control-addon/control_facilities.h"
#include "tests/control-addon/control_support.h"

namespace korvo::testing {
namespace {

// setMainBundlePath(path or null): null goes back to the executable's bundle.
napi_value setMainBundlePath(napi_env env, napi_callback_info info) {
  const auto path = bytesOf(env, argumentAt(env, info, 0));
  platform::testing::setMainBundlePath(path ? std::optional<std::filesystem::path>(*path)
                                            : std::nullopt);
  return addon::undefinedValue(env);
}

}  // namespace

napi_value makeBundleControl(napi_env env) {
  static constexpr addon::ExportEntry kControls[] = {{"setMainBundlePath", setMainBundlePath}};
  return controlObject(env, kControls);
}

}  // namespace korvo::testing
