/*
 * Polls one socket for POLLOUT in slices of at most a minute, restarting after signals, until it
 * is writable, an error ends the wait, or the deadline passes.
 */
#include "platform/runtime_dirs/socket_room.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace korvo::platform {

bool waitForRoom(int socket, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // Rounding up turns a 0.4 ms remainder into a 1 ms poll instead of giving up before the
    // deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{socket, POLLOUT, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 60'000)));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

}  // namespace korvo::platform
