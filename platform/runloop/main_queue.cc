#include "platform/runloop/main_queue.h"

#include "platform/runloop/run_loop.h"

namespace korvo::platform {

void post(std::function<void()> block) { RunLoop::main().post(std::move(block)); }

bool isMainThread() { return RunLoop::main().isOwnerThread(); }

bool runSync(std::function<void()> block) {
  RunLoop& loop = RunLoop::main();
  // The owner is for good; a loop given up after this check drops the block,
  // which answers false all the same.
  return loop.isServed() && loop.runSync(std::move(block));
}

}  // namespace korvo::platform
