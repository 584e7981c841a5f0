// Lets Node's event loop drive the main run loop in an addon, as Electron's
// main process does: the script thread becomes the main thread. Called on the
// script thread from each addon's init; the first call in a process attaches.
#pragma once

#include <node_api.h>

namespace korvo::platform {

// What attaching came to.
enum class NodeAttachment {
  // The script thread of this environment serves the main loop, through
  // this call or an earlier one.
  kAttached,
  // Nothing to attach here: a worker's thread (never the main thread, also
  // when it comes first), or another thread owns the main loop.
  kElsewhere,
  // Node's own thread could not have the loop or its pump: no descriptor,
  // no thread, or Node-API refused. A script error is pending in the
  // environment; an addon fails its load with it, and a later load tries
  // again. Meanwhile a loop that was made is given up (RunLoop::giveUp):
  // nothing waits for a thread that does not serve it.
  kUnavailable,
};

// A watcher thread waits for the loop's poll descriptor and wakes the script
// thread through an unreferenced thread-safe function, which pumps the loop.
// One wake-up runs queued blocks for a few milliseconds at most; what is left
// waits for the next turn of Node's loop.
// Unreferenced: the loop never keeps Node alive; whoever waits for a result
// keeps Node alive itself (a referenced channel, a pending handle). One
// attachment per process: later calls on the script thread share it. Once
// that environment begins to exit (process 'exit', or at once when an
// 'exit' listener attaches) the loop is given up (RunLoop::giveUp): runSync
// from other threads answers false. Without the listener (a script removed
// it) a worker's wait still ends when Node stops the worker
// (runSyncFromScript). The loop is detached at the teardown of that
// environment, after which a later environment may attach again and serve
// the loop. An exception that escapes a block, timer or source becomes an
// uncaught exception of that environment.
NodeAttachment attachMainRunLoopToNode(napi_env env);

}  // namespace korvo::platform
