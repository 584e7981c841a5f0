#include "platform/runloop/main_queue.h"

#include "platform/runloop/run_loop.h"

namespace korvo::platform {

void post(std::function<void()> block) { RunLoop::main().post(std::move(block)); }

bool isMainThread() { return RunLoop::main().isOwnerThread(); }

bool runSync(std::function<void()> block) {
  RunLoop& loop = RunLoop::main();
  // The owner is for good: one seen here serves the block.
  return loop.hasOwnerThread() && loop.runSync(std::move(block));
}

}  // namespace korvo::platform
