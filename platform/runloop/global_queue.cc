/*
 * Gives each block its own detached thread, turning a failure to start one into false rather than
 * an exception.
 */
#include "platform/runloop/global_queue.h"

#include <system_error>
#include <thread>

namespace korvo::platform {

bool dispatchGlobalAsync(std::function<void()> block) {
  try {
    std::thread(std::move(block)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace korvo::platform
