// Lets Node's event loop drive the main run loop in an addon, as Electron's
// main process does: the script thread becomes the main thread. Called on the
// script thread from each addon's init; the first call in a process attaches.
#pragma once

#include <node_api.h>

namespace korvo::platform {

// A watcher thread waits for the loop's poll descriptor and wakes the script
// thread through an unreferenced thread-safe function, which pumps the loop.
// One wake-up runs queued blocks for a few milliseconds at most; what is left
// waits for the next turn of Node's loop.
// Unreferenced: the loop never keeps Node alive; whoever waits for a result
// keeps Node alive itself (a referenced channel, a pending handle). One
// attachment per process: later calls on the script thread answer true and
// share it. Once that environment begins to exit (process 'exit') the loop is
// given up (RunLoop::giveUp): runSync from other threads answers false. It is
// detached at the teardown of that environment, after which a later
// environment may attach again and serve the loop. An exception that escapes
// a block, timer or source becomes an uncaught exception of that environment.
// False on a worker's thread (never the main thread, also when it comes
// first), when another thread owns the main loop, or when Node-API refuses.
bool attachMainRunLoopToNode(napi_env env);

}  // namespace korvo::platform
