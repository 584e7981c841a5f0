// Test-only addon (never installed): lets node --test suites set the platform
// stand-ins that the addons under test share with it in one process. Each
// facility is a property of the exports holding its controls.
#include <node_api.h>

#include "addon-support/addon_init.h"
#include "tests/control-addon/control_facilities.h"

namespace korvo::testing {
namespace {

struct Facility {
  const char* name;
  napi_value (*make)(napi_env env);
};

constexpr Facility kFacilities[] = {
    {"pasteboard", makePasteboardControl},
    {"notifications", makeNotificationsControl},
    {"network", makeNetworkControl},
    {"system", makeSystemControl},
    {"bundle", makeBundleControl},
    {"tavro", makeTavroSdkControl},
    {"windowServer", makeWindowServerControl},
    {"layerTree", makeLayerTreeControl},
    {"runLoop", makeRunLoopControl},
    {"hid", makeHidControl},
    {"eventTap", makeEventTapControl},
    {"defaults", makeDefaultsControl},
    {"pictures", makePicturesControl},
    {"process", makeProcessControl},
};

napi_value registerModule(napi_env env, napi_value exports) {
  for (const Facility& facility : kFacilities) {
    if (napi_set_named_property(env, exports, facility.name, facility.make(env)) != napi_ok) {
      return nullptr;
    }
  }
  return exports;
}

}  // namespace
}  // namespace korvo::testing

KORVO_ADDON_INIT(korvo::testing::registerModule)
