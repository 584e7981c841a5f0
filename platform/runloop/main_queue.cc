#include "platform/runloop/main_queue.h"

#include "platform/runloop/run_loop.h"

namespace korvo::platform {

void post(std::function<void()> block) { RunLoop::main().post(std::move(block)); }

bool isMainThread() { return RunLoop::main().isOwnerThread(); }

bool runSync(std::function<void()> block) { return runSync(std::move(block), {}, {}); }

bool runSync(std::function<void()> block, const std::function<bool()>& keepWaiting,
             std::chrono::steady_clock::duration slice) {
  RunLoop& loop = RunLoop::main();
  // The owner runs its own call inline, served or not. For another thread a
  // loop given up after this check drops the block, which answers false all
  // the same.
  if (!loop.isOwnerThread() && !loop.isServed()) return false;
  return loop.runSync(std::move(block), keepWaiting, slice);
}

}  // namespace korvo::platform
