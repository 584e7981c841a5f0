// Lets Node's event loop drive the main run loop in an addon, as Electron's
// main process does: the script thread becomes the main thread. Called on the
// script thread, once per addon, from its init.
#pragma once

#include <node_api.h>

namespace korvo::platform {

// A watcher thread waits for the loop's poll descriptor and wakes the script
// thread through an unreferenced thread-safe function, which pumps the loop.
// Unreferenced: the loop never keeps Node alive; whoever waits for a result
// keeps Node alive itself (a referenced channel, a pending handle). Detached
// at environment teardown. False when another thread owns the main loop (a
// worker's environment) or Node-API refuses.
bool attachMainRunLoopToNode(napi_env env);

}  // namespace korvo::platform
