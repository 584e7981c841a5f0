// Global queues: work that may block (sleeps, rendezvous waits) run off the
// main thread. Callable from any thread; each block gets a thread of its own,
// so a block that waits for hours holds up nothing else.
#pragma once

#include <functional>

namespace korvo::platform {

// Starts `block` on a new detached thread; false when no thread could be made.
bool dispatchGlobalAsync(std::function<void()> block);

}  // namespace korvo::platform
