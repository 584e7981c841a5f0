// Main-queue runSync for a call that script makes, on the script thread of a
// Node environment. Node stops a worker by terminating its script and then
// joins it: at worker.terminate(), and at process exit before the main
// thread's loop could turn again, whatever the script did with its 'exit'
// listeners. A worker waiting there for the main thread must stop waiting, so
// the wait looks every few milliseconds whether its environment is stopping.
#pragma once

#include <node_api.h>

#include <functional>

namespace korvo::platform {

// Inside a Node-API call on `env`'s thread, with no exception pending (one
// reads as stopping). Answers as main-queue runSync, and false at once while
// `env` is stopping, or once it stops while the block still waits in the
// queue; the block never runs then.
bool runSyncFromScript(napi_env env, std::function<void()> block);

}  // namespace korvo::platform
