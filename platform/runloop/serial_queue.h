// A serial queue: blocks run one at a time, in order, on a thread of its own
// that also serves timers and sources through runLoop(). Any thread may queue
// work or release the queue, its own thread included.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/runloop/run_loop.h"

namespace korvo::platform {

class SerialQueue {
 public:
  // `name` names the thread (the kernel keeps 15 characters). Throws
  // ResourcesUnavailable when the system has no descriptors or thread left
  // for it, which its maker turns into the failure of what wanted the queue.
  explicit SerialQueue(const std::string& name);
  // Blocks queued before the release still run (a nested run inside one ends
  // on its own terms), then the thread ends. Waits for that, except on the
  // queue's own thread, which cannot wait for itself.
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void async(std::function<void()> block);
  // Waits until `block` has run on the queue; inline when called from the
  // queue itself. Answers whether it ran.
  bool sync(std::function<void()> block);
  bool isCurrent() const;
  RunLoop& runLoop() { return *loop_; }

 private:
  std::shared_ptr<RunLoop> loop_;
  // Set on the queue's thread by the release's block; ends the queue's run.
  std::shared_ptr<bool> released_;
  std::thread thread_;
};

}  // namespace korvo::platform
