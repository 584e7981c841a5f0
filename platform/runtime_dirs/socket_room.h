// Waiting for room in a connected socket's peer queue, for the stand-ins that
// send to a busy peer as the platform's own sends wait. Any thread.
#pragma once

#include <chrono>

namespace korvo::platform {

// Until `socket` has room for a message, or failed (the next send says so);
// false once `deadline` passed, or when the wait itself cannot be made: no
// room is coming either way, so the caller stops.
bool waitForRoom(int socket, std::chrono::steady_clock::time_point deadline);

}  // namespace korvo::platform
