#include "platform/runloop/serial_queue.h"

#include <pthread.h>

#include <cerrno>
#include <system_error>

namespace korvo::platform {

SerialQueue::SerialQueue(const std::string& name)
    : loop_(std::make_shared<RunLoop>()), released_(std::make_shared<bool>(false)) {
  // The thread shares the loop, so a detached thread keeps it until it ends.
  try {
    thread_ = std::thread([loop = loop_, released = released_, threadName = name.substr(0, 15)] {
      pthread_setname_np(pthread_self(), threadName.c_str());
      loop->runInMode(RunLoopMode::kDefault, [&released] { return *released; });
    });
  } catch (const std::system_error&) {
    throw ResourcesUnavailable{EAGAIN};
  }
}

SerialQueue::~SerialQueue() {
  // Not stop(): a queued block inside a nested run would take it for that run's own.
  loop_->post([released = released_] { *released = true; });
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void SerialQueue::async(std::function<void()> block) { loop_->post(std::move(block)); }

bool SerialQueue::sync(std::function<void()> block) { return loop_->runSync(std::move(block)); }

bool SerialQueue::isCurrent() const { return loop_->isOwnerThread(); }

}  // namespace korvo::platform
