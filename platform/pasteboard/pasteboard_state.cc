#include "platform/pasteboard/pasteboard_state.h"

#include <atomic>
#include <mutex>

namespace korvo::platform::pasteboard_state {
namespace {

std::atomic<bool> refusingWrites{false};

std::mutex readHookMutex;
std::function<void()> readHook;

}  // namespace

void setWritesRefused(bool refused) { refusingWrites = refused; }

bool writesRefused() { return refusingWrites; }

void setReadHook(std::function<void()> hook) {
  std::lock_guard lock(readHookMutex);
  readHook = std::move(hook);
}

void runReadHook() {
  std::function<void()> hook;
  {
    std::lock_guard lock(readHookMutex);
    hook = readHook;
  }
  if (hook) hook();
}

}  // namespace korvo::platform::pasteboard_state
