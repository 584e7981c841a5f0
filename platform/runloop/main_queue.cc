#include "platform/runloop/main_queue.h"

#include "platform/runloop/run_loop.h"

namespace korvo::platform {
namespace {

// Nothing while the system has no descriptors to make the main loop: then no
// thread serves it, and nothing would ever run what is posted to it.
RunLoop* mainLoop() {
  try {
    return &RunLoop::main();
  } catch (const ResourcesUnavailable&) {
    return nullptr;
  }
}

}  // namespace

void post(std::function<void()> block) {
  if (RunLoop* loop = mainLoop()) loop->post(std::move(block));
}

bool isMainThread() {
  const RunLoop* loop = mainLoop();
  return loop != nullptr && loop->isOwnerThread();
}

bool runSync(std::function<void()> block) { return runSync(std::move(block), {}, {}); }

bool runSync(std::function<void()> block, const std::function<bool()>& keepWaiting,
             std::chrono::steady_clock::duration slice) {
  RunLoop* loop = mainLoop();
  if (loop == nullptr) return false;
  // The owner runs its own call inline, served or not. For another thread a
  // loop given up after this check drops the block, which answers false all
  // the same.
  if (!loop->isOwnerThread() && !loop->isServed()) return false;
  return loop->runSync(std::move(block), keepWaiting, slice);
}

}  // namespace korvo::platform
