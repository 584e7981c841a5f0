// The facilities the test control addon drives, one object of controls each,
// made by one file per facility and listed by control_addon.cc. Script thread.
#pragma once

#include <node_api.h>

#include <memory>

#include "platform/runloop/testing/manual_clock.h"

namespace korvo::testing {

napi_value makePasteboardControl(napi_env env);
napi_value makeNotificationsControl(napi_env env);
napi_value makeNetworkControl(napi_env env);
napi_value makeSystemControl(napi_env env);
napi_value makeBundleControl(napi_env env);
napi_value makeTavroSdkControl(napi_env env);
napi_value makeWindowServerControl(napi_env env);
napi_value makeLayerTreeControl(napi_env env);
napi_value makeRunLoopControl(napi_env env);
napi_value makeHidControl(napi_env env);
napi_value makeEventTapControl(napi_env env);
napi_value makeDefaultsControl(napi_env env);
napi_value makePicturesControl(napi_env env);
napi_value makeProcessControl(napi_env env);

// The main loop's manual clock once runLoop.useManualClock() was called; null
// before. Other facilities time what they do by it.
std::shared_ptr<platform::testing::ManualClock> mainLoopManualClock();

}  // namespace korvo::testing
