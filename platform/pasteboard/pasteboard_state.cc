#include "platform/pasteboard/pasteboard_state.h"

#include <atomic>
#include <mutex>

namespace korvo::platform::pasteboard_state {
namespace {

std::atomic<bool> refusingWrites{false};

// A hook is copied out before it runs, so that it may replace itself.
class Hook {
 public:
  void set(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
  }

  void run() {
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex_);
      hook = hook_;
    }
    if (hook) hook();
  }

 private:
  std::mutex mutex_;
  std::function<void()> hook_;
};

// Never destroyed: a pasteboard may be used while the process exits.
Hook& readHook() {
  static auto* hook = new Hook;
  return *hook;
}

Hook& writeHook() {
  static auto* hook = new Hook;
  return *hook;
}

}  // namespace

void setWritesRefused(bool refused) { refusingWrites = refused; }

bool writesRefused() { return refusingWrites; }

void setReadHook(std::function<void()> hook) { readHook().set(std::move(hook)); }

void runReadHook() { readHook().run(); }

void setWriteHook(std::function<void()> hook) { writeHook().set(std::move(hook)); }

void runWriteHook() { writeHook().run(); }

}  // namespace korvo::platform::pasteboard_state
