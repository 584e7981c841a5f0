#include "rtclog-uploader/upload_delay.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace korvo::rtclog_uploader {

std::uint32_t delaySeconds(const std::string& text) {
  // strtoll reads exactly that prefix and saturates on overflow, so clamping is all that is left.
  const long long seconds = std::strtoll(text.c_str(), nullptr, 10);
  return static_cast<std::uint32_t>(
      std::clamp<long long>(seconds, 0, std::numeric_limits<std::uint32_t>::max()));
}

void sleepThrough(std::chrono::nanoseconds duration) {
  timespec deadline{};
  ::clock_gettime(CLOCK_MONOTONIC, &deadline);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
  deadline.tv_sec += static_cast<time_t>(seconds.count());
  deadline.tv_nsec += static_cast<long>((duration - seconds).count());
  if (deadline.tv_nsec >= 1'000'000'000) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1'000'000'000;
  }
  // An absolute deadline, so resuming after a signal neither shortens nor stretches the wait.
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace korvo::rtclog_uploader
